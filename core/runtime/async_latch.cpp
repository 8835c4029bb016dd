#include "core/runtime/async_latch.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vessa {

void AsyncLatch::set()
{
    std::lock_guard lock(mutex_);
    set_.store(true, std::memory_order_release);
    for (const auto& waiter : waiting_) {
        waiter->try_send(boost::system::error_code{});
    }
}

boost::asio::awaitable<bool> AsyncLatch::wait_until(Instant deadline)
{
    using namespace boost::asio::experimental::awaitable_operators;
    const auto executor = co_await boost::asio::this_coro::executor;
    auto waiter = std::make_shared<Waiter>(executor, 1);
    std::list<std::shared_ptr<Waiter>>::iterator entry;
    {
        // Checked under the lock that set() takes, so a set() cannot slip between the check and
        // the registration.
        std::lock_guard lock(mutex_);
        if (set_.load(std::memory_order_acquire)) {
            co_return true;
        }
        entry = waiting_.insert(waiting_.end(), waiter);
    }
    boost::asio::steady_timer timer(executor, deadline);
    boost::system::error_code timer_error;
    boost::system::error_code receive_error;
    (void)co_await (timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, timer_error))
        || waiter->async_receive(boost::asio::redirect_error(boost::asio::use_awaitable, receive_error)));
    {
        std::lock_guard lock(mutex_);
        waiting_.erase(entry);
    }
    co_return is_set();
}

boost::asio::awaitable<void> AsyncLatch::wait()
{
    // A day at a time: a timer at the clock's far end overflows inside the timer queue. The
    // result is awaited into a local: GCC 12 miscompiles a co_await in a loop condition.
    for (;;) {
        const bool set = co_await wait_until(MonotonicClock::now() + std::chrono::hours(24));
        if (set) {
            co_return;
        }
    }
}

} // namespace vessa
