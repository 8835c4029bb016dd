// Reading the status code from the start of a raw HTTP/1.x answer (a proxy's reply to CONNECT, a
// test host's reply to HEAD).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vessa {

// The first line (up to the first line feed) must be valid UTF-8; trimmed and split at runs of
// white space, its first piece must begin with "HTTP/1." and its second be a decimal number of
// at most 65,535. Nothing otherwise.
std::optional<std::uint16_t> parse_status_line(std::span<const std::uint8_t> bytes);

} // namespace vessa
