// Case mapping and letter tests over UTF-8 text for names the user types and names that come from
// data files (record-type mnemonics, network owners). The C library's UTF-8 character tables do the
// per-character work; the few characters whose upper case is longer than themselves (ß, the Latin
// ligatures) are expanded here, so that "ﬁ" upper-cases to "FI" as in full case mapping.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

// `text` (valid UTF-8) in upper case.
std::string to_upper_unicode(std::string_view text);

// `text` (valid UTF-8) in lower case.
std::string to_lower_unicode(std::string_view text);

// Whether `c` is a letter (Unicode alphabetic).
bool is_unicode_letter(char32_t c);

} // namespace vessa
