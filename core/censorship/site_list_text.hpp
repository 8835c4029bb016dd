// Reading a pasted or imported site list: plain lines (comments starting with "#", several sites
// on a line separated by commas, blanks, tabs or semicolons) or a JSON document whose texts are
// the sites (names and titles skipped).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace vessa::censorship {

inline constexpr std::size_t kMaxParsedSites = 200;

// The texts of a JSON value in document order, objects' values in key order, except the values
// of the keys "name" and "title". Walked with an explicit stack, so nesting depth costs no stack.
std::vector<std::string> collect_site_strings(const json::SortedJson& value);

// The normalised sites of the text, each once, in order, at most 200.
std::vector<std::string> parse_sites(std::string_view text);

} // namespace vessa::censorship
