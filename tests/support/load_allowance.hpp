// How late a step may come on a loaded test machine.
#pragma once

#include <chrono>

namespace vessa::test {

// Tests run under the sanitizers, in parallel, on machines with as few as two cores that may be doing other work:
// a timer, a wake-up or a forwarded packet can come this much later than on an idle machine. Upper bounds on
// elapsed time add this instead of a few milliseconds of slack, and are only worth asserting where the wrong
// behaviour would take longer still. How close the program comes to the ideal is measured by the benchmarks.
inline constexpr std::chrono::milliseconds kLoadAllowance{1500};
inline constexpr double kLoadAllowanceMs = 1500.0;

// How long a test that runs a real page (WebKit's processes beside the test's own) lets it go on before
// ending it as hung: a backstop only, far past the slowest run on a crowded machine (seconds alone, past a
// minute with every core shared among many tests), and inside CTest's limit for the test.
inline constexpr unsigned kPageWatchdogSeconds = 600;

} // namespace vessa::test
