// A wake-up signal for tasks: a task waits on it until a deadline, and a notify ends every wait
// in progress at once. A notify with nobody waiting is not kept.
#pragma once

#include <list>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "core/common/clock.hpp"

namespace vessa::state {

class WakeSignal {
public:
    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Waits on the calling task's executor until `deadline` or a notify; true when notified.
    boost::asio::awaitable<bool> wait_until(Instant deadline);

    // Ends every wait in progress.
    void notify_waiters();

private:
    // One slot, so a notify that lands before the wait has started is still seen.
    using Waiter = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

    std::mutex mutex_;
    std::list<std::shared_ptr<Waiter>> waiting_;  // guarded by mutex_
};

} // namespace vessa::state
