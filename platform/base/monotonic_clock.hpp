// The monotonic clock every layer measures with. The millisecond helpers and the wall clock are
// the measurement library's (core/common/clock.hpp).
#pragma once

#include <chrono>
#include <functional>

namespace vessa {

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;

// Where code with age rules (caches) reads the monotonic time; tests substitute their own clock.
using MonotonicNow = std::function<Instant()>;

} // namespace vessa
