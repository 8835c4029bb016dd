// Parsing outside JSON strictly: the DOM parser silently keeps the last of two equal keys, so
// strict readers parse through this SAX builder, which refuses a key that occurs twice in one
// object and nesting deeper than a sane limit.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace vessa::json {

inline constexpr std::size_t kMaxDepth = 256;

// The parsed value, or a text naming what is wrong ("duplicate field `x`", a syntax error with
// its position, "nesting deeper than 256 levels").
std::expected<Json, std::string> parse_strict(std::string_view text);

} // namespace vessa::json
