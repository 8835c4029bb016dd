// The gate on the community aggregate's reply: one JSON value carrying the two arrays `countries`
// and `groups` (an object with both keys, in any order among other keys, or an array of exactly
// those two arrays). Their elements are not looked at; the caller keeps the text itself.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vessa::explorer {

// Arrays and objects open at once, the top-level value included; opening one more is refused.
inline constexpr std::size_t kAggregateMaxDepth = 127;

// The reply passed the gate; nothing of it is kept.
struct AggregateShape {};

// The shape, or the reader's text naming what is wrong.
std::expected<AggregateShape, std::string> parse_aggregate_shape(std::string_view body);

} // namespace vessa::explorer
