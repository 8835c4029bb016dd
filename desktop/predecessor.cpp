#include "desktop/predecessor.hpp"

#include <thread>

#include "platform/process/process_table.hpp"

namespace vessa::desktop {

void wait_for_process_end(std::uint32_t pid, std::chrono::milliseconds limit, std::chrono::milliseconds poll)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && platform::process_running(pid)) {
        std::this_thread::sleep_for(poll);
    }
}

void wait_for_predecessor(std::uint32_t pid)
{
    wait_for_process_end(pid, kPredecessorLimit, kPredecessorPoll);
}

} // namespace vessa::desktop
