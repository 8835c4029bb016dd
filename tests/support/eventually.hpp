// Waiting in a test for something another thread (or process) makes true.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vessa::test {

// Polls `condition` every 5 ms until it holds or `limit` has passed; a last check decides then. The limit is a
// backstop far past a loaded machine: a condition that holds returns at once, and with every core shared among
// many tests a lookup the program retries, or a step a few timers apart, has taken past half a minute.
inline bool eventually(const std::function<bool()>& condition,
    std::chrono::steady_clock::duration limit = std::chrono::seconds(120))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

} // namespace vessa::test
