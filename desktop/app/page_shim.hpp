// The script that gives every page the `window.__VESSA__` global (docs/page-bridge.md). Both
// transports install the same script; only the way a call leaves the page differs.
#pragma once

#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace vessa::platform {

enum class PageTransport { webkit, websocket };

// The script for a page of window `label`, which finds `build` (a JSON object) as
// `window.__VESSA__.build`. On the WebSocket transport the label and the token come from the
// page's own address instead, and `label` is ignored.
std::string page_shim_script(PageTransport transport, std::string_view label, const json::Json& build);

// Name of the WebKit script message handler the shim posts calls to.
inline constexpr std::string_view kScriptMessageHandler = "vessa";

} // namespace vessa::platform
