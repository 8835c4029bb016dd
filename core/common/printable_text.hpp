// Cleaning short texts that come from devices and web pages (SSDP headers, UPnP descriptions,
// router page titles) before they are shown or stored: control characters are dropped and the
// length is capped in characters, so a hostile device cannot break a line or flood a field.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vessa {

// Whether a code point is shown: everything but U+0000..U+001F and U+007F..U+009F.
constexpr bool is_printable_code_point(char32_t c)
{
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

// The first `limit` printable characters of `text` (valid UTF-8), the others dropped and not
// counted. Nothing is trimmed.
std::string printable_prefix(std::string_view text, std::size_t limit);

// printable_prefix, trimmed; nothing when that leaves an empty text.
std::optional<std::string> printable_text(std::string_view text, std::size_t limit);

} // namespace vessa
