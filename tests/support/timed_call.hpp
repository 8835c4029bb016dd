// Timing a call from outside. A time the call reports about itself (a round trip, a time to the
// first byte) was measured within the call, so it can be no longer than the call took: a bound
// that holds however busy the machine is, where a fixed one ("under 1000 ms") does not.
#pragma once

#include <chrono>
#include <utility>

namespace vessa::test {

// A round trip read from the kernel's time stamps runs on the wall clock, which may pass the
// program's monotonic clock by a little; the program accepts a stamp up to a millisecond past its
// own reading (platform::round_trip_ms), and so does a test.
inline constexpr double kStampSlackMs = 1.0;

template <class Result>
struct Timed {
    Result result;
    // Milliseconds from just before the call to just after it.
    double took_ms = 0;
};

template <class Call>
auto timed(Call&& call) -> Timed<decltype(std::forward<Call>(call)())>
{
    const auto start = std::chrono::steady_clock::now();
    auto result = std::forward<Call>(call)();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return {std::move(result), took.count()};
}

} // namespace vessa::test
