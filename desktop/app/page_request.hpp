// The messages a page sends to the native side, read strictly: a page is outside input (in a
// browser tab anybody holding the token can type anything into the socket).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace vessa::platform {

// One command call: {"id"?: n, "cmd": "name", "args"?: value, "channels"?: [n, ...]}.
struct PageRequest {
    // Present on the WebSocket transport, where the reply is matched by it.
    std::optional<std::uint64_t> id;
    std::string command;
    json::Json arguments;  // {} when the page sent none
    // Ids of the page's live channels referenced by top-level argument values of this call.
    std::vector<std::uint64_t> channels;
};

// The request, or a text saying what is wrong with it.
std::expected<PageRequest, std::string> parse_page_request(std::string_view text);

// The longest request accepted; larger ones are refused before parsing.
inline constexpr std::size_t kMaxPageRequestBytes = 16 * 1024 * 1024;

} // namespace vessa::platform
