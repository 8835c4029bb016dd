// Parsing outside JSON strictly: the DOM parser silently keeps the last of two equal keys, so
// strict readers parse through this SAX builder, which refuses a key that occurs twice in one
// object and nesting deeper than a sane limit.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace vessa::json {

inline constexpr std::size_t kMaxDepth = 256;

// The parsed value, or a text naming what is wrong ("duplicate field `x`", a syntax error with
// its position, "nesting deeper than 256 levels").
std::expected<Json, std::string> parse_strict(std::string_view text);

struct StrictOptions {
    // Containers open at once, the top-level value included; opening one more is refused.
    std::size_t max_depth = kMaxDepth;
    // Names of members (at any depth, though not keys of such a map themselves) whose object value
    // is a map in which a repeated key counts with its last value instead of being refused.
    std::span<const std::string_view> map_members;
};

std::expected<Json, std::string> parse_strict(std::string_view text, const StrictOptions& options);

} // namespace vessa::json
