// Waiting in a test for something another thread (or process) makes true.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vessa::test {

// Polls `condition` every 5 ms until it holds or `limit` has passed; a last check decides then. The limit is
// generous: a condition that holds returns at once, and a loaded machine may need seconds.
inline bool eventually(const std::function<bool()>& condition,
    std::chrono::steady_clock::duration limit = std::chrono::seconds(30))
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
