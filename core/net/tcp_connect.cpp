#include "core/net/tcp_connect.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/clock.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::net {

namespace asio = boost::asio;
using Milliseconds = std::chrono::duration<double, std::milli>;

bool is_refusal(const boost::system::error_code& error)
{
    return error == boost::asio::error::connection_refused || error == boost::asio::error::connection_reset
        || error == boost::asio::error::connection_aborted;
}

asio::awaitable<ConnectOutcome> connect_tcp(asio::ip::tcp::endpoint endpoint, std::chrono::steady_clock::duration limit)
{
    asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
    ConnectOutcome outcome;
    const Instant start = MonotonicClock::now();
    const auto connected =
        co_await with_time_limit(limit, socket.async_connect(endpoint, asio::as_tuple(asio::use_awaitable)));
    outcome.elapsed_ms = Milliseconds(MonotonicClock::now() - start).count();
    if (!connected) {
        outcome.state = ConnectState::timed_out;
        co_return outcome;
    }
    const auto [error] = *connected;
    if (!error) {
        outcome.state = ConnectState::connected;
        outcome.socket.emplace(std::move(socket));
    } else {
        outcome.error = error;
        outcome.state = is_refusal(error) ? ConnectState::refused : ConnectState::failed;
    }
    co_return outcome;
}

} // namespace vessa::net
