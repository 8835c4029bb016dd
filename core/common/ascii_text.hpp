// Small ASCII helpers for protocol texts (DNS names, header names, model strings), where letter
// case and white space are ASCII by definition.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

// A to Z turned into a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Without leading and trailing spaces, tabs, CR, LF, FF and VT.
std::string_view trim_ascii(std::string_view text);

} // namespace vessa
