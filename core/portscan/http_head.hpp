// The head of an HTTP/1.x response as the port scan reads it from the first bytes of a web port:
// version, status and headers. Lenient: only the status line must be well formed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vessa::portscan {

struct ResponseHead {
    std::string version;
    std::uint16_t status = 0;
    // Names trimmed and in ASCII lower case, values trimmed, in order.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Nothing without "\r\n\r\n", or when the first line's first word does not start with "HTTP/"
// or its second word is not a number.
std::optional<ResponseHead> parse_response_head(std::span<const std::uint8_t> bytes);

// The value of the first header named exactly `name`.
std::optional<std::string> header_value(const ResponseHead& head, std::string_view name);

} // namespace vessa::portscan
