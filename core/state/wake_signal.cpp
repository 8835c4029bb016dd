#include "core/state/wake_signal.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vessa::state {

boost::asio::awaitable<bool> WakeSignal::wait_until(Instant deadline)
{
    using namespace boost::asio::experimental::awaitable_operators;
    const auto executor = co_await boost::asio::this_coro::executor;
    auto waiter = std::make_shared<Waiter>(executor, 1);
    std::list<std::shared_ptr<Waiter>>::iterator entry;
    {
        std::lock_guard lock(mutex_);
        entry = waiting_.insert(waiting_.end(), waiter);
    }
    boost::asio::steady_timer timer(executor, deadline);
    boost::system::error_code timer_error;
    boost::system::error_code receive_error;
    const auto first = co_await (timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, timer_error))
        || waiter->async_receive(boost::asio::redirect_error(boost::asio::use_awaitable, receive_error)));
    {
        std::lock_guard lock(mutex_);
        waiting_.erase(entry);
    }
    co_return first.index() == 1;
}

void WakeSignal::notify_waiters()
{
    std::lock_guard lock(mutex_);
    for (const auto& waiter : waiting_) {
        waiter->try_send(boost::system::error_code{});
    }
}

} // namespace vessa::state
