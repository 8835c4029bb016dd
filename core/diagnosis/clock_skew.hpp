// The local clock's offset from a web server's `Date` header ("Sun, 06 Nov 1994 08:49:37 GMT").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vessa::diagnosis {

// Seconds since the epoch of an HTTP date, or nothing when a field is missing, not a number, or
// out of its range (day of the month, month name, year 1970–9999, hour, minute, second).
std::optional<std::int64_t> http_date_seconds(std::string_view value);

// How many whole seconds the local clock is ahead of the header's time (negative: behind), with
// the local time taken as the middle of the request: (sent_ms + parsed_ms) / 2000.
std::optional<std::int64_t> clock_skew_seconds(std::string_view date_value, std::int64_t sent_ms, std::int64_t parsed_ms);

} // namespace vessa::diagnosis
