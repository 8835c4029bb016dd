// The title of a router's web page, read from whatever body the device sent (outside input: any
// bytes, any size up to the fetch's cap).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vessa::pathreport {

inline constexpr std::size_t kMaxTitleChars = 120;

// The text between the first "<title" tag's ">" and the following "</title" (tags matched in any
// ASCII letter case, the title keeping its own), decoded as UTF-8 with invalid bytes replaced,
// cleaned by printable_text to at most 120 characters. Nothing when a tag is missing or the title
// is empty.
std::optional<std::string> page_title(std::string_view body);

} // namespace vessa::pathreport
