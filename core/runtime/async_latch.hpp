// A one-way signal for tasks: once set it stays set. A task waits on it (until a deadline, or
// without one); setting it ends every wait in progress, and a wait that starts afterwards returns
// at once, so a signal given while nobody waits is never lost.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "core/common/clock.hpp"

namespace vessa {

class AsyncLatch {
public:
    AsyncLatch() = default;
    AsyncLatch(const AsyncLatch&) = delete;
    AsyncLatch& operator=(const AsyncLatch&) = delete;

    void set();
    bool is_set() const { return set_.load(std::memory_order_acquire); }

    // Waits on the calling task's executor until the latch is set (true) or `deadline` (false).
    boost::asio::awaitable<bool> wait_until(Instant deadline);
    // Waits until the latch is set.
    boost::asio::awaitable<void> wait();

private:
    using Waiter = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

    std::atomic<bool> set_{false};
    std::mutex mutex_;
    std::list<std::shared_ptr<Waiter>> waiting_;  // guarded by mutex_
};

} // namespace vessa
