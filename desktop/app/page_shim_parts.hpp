// The page shim's JavaScript, kept as files of their own in page_shim/ (so that the web
// interface's unit tests run them) and compiled in as texts by cmake/EmbedPageShim.cmake.
#pragma once

#include <string_view>

namespace vessa::platform {

// The listeners, channels and `window.__VESSA__` shared by both transports.
std::string_view page_shim_common_part();
// How calls leave a page of a desktop window (WebKit script messages).
std::string_view page_shim_webkit_part();
// How calls leave a browser tab (a WebSocket that reconnects after a drop).
std::string_view page_shim_websocket_part();

} // namespace vessa::platform
