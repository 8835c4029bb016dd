#include "core/runtime/time_limit.hpp"

namespace vessa {

boost::asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration)
{
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

} // namespace vessa
