// Waiting for the previous instance to end before this one starts (after an elevated restart).
#pragma once

#include <chrono>
#include <cstdint>

namespace vessa::desktop {

inline constexpr std::chrono::milliseconds kPredecessorPoll{100};
inline constexpr std::chrono::seconds kPredecessorLimit{10};

// Returns once the process has ended or the limit has passed, whichever comes first. The check
// comes before each sleep, so a process that is already gone costs no wait.
void wait_for_process_end(std::uint32_t pid, std::chrono::milliseconds limit, std::chrono::milliseconds poll);

// At most 10 s, checking every 100 ms. Reports nothing either way.
void wait_for_predecessor(std::uint32_t pid);

} // namespace vessa::desktop
