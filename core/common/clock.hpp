// The two clocks every measurement uses: monotonic durations and wall-clock stamps.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/base/monotonic_clock.hpp"

namespace vessa {

// Milliseconds from `start` to `now`, rounded down, saturating at the largest 32-bit value;
// 0 when `start` lies after `now`.
std::uint32_t elapsed_ms(Instant start, Instant now);

// Milliseconds since `start` on the monotonic clock.
inline std::uint32_t elapsed_ms(Instant start)
{
    return elapsed_ms(start, MonotonicClock::now());
}

// Milliseconds since the Unix epoch of a wall-clock reading, rounded down; 0 before 1970.
std::uint64_t unix_ms_of(std::chrono::system_clock::time_point when);

// The current wall-clock time in milliseconds since the Unix epoch.
inline std::uint64_t now_unix_ms()
{
    return unix_ms_of(std::chrono::system_clock::now());
}

} // namespace vessa
