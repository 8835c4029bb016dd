// Turning bytes that should be UTF-8 but come from elsewhere (data files, peers) into valid UTF-8
// text: every maximal ill-formed subsequence becomes one U+FFFD, the usual lossy decoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vessa {

// Whether `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The code point that starts at byte `at` of `text` and its length in bytes; an ill-formed byte
// reads as U+FFFD of length 1, so a walk over any bytes always moves on.
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 0;
};
CodePoint code_point_at(std::string_view text, std::size_t at);

// Appends the UTF-8 form of the Unicode scalar value `c`.
void append_code_point(std::string& out, char32_t c);

// Appends `bytes` to `out`, replacing ill-formed sequences with U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// `bytes` as valid UTF-8 text. Valid input costs exactly one allocation (none when it fits the
// string's inline buffer).
std::string utf8_lossy(std::string_view bytes);

// `text` (valid UTF-8) without leading and trailing Unicode white space.
std::string_view trim_unicode_space(std::string_view text);

// Byte position and length of the first Unicode white-space character of `text` (valid UTF-8).
struct SpacePosition {
    std::size_t at = 0;
    std::size_t length = 0;
};
std::optional<SpacePosition> find_unicode_space(std::string_view text);

} // namespace vessa
