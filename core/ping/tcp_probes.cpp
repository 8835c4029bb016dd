#include "core/ping/tcp_probes.hpp"

#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/clock.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa {
namespace {

namespace asio = boost::asio;
using Milliseconds = std::chrono::duration<double, std::milli>;

asio::awaitable<std::optional<double>> connect_answer(IpAddress address, std::uint16_t port,
    std::chrono::milliseconds limit)
{
    asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
    const Instant start = MonotonicClock::now();
    const auto connected = co_await with_time_limit(limit,
        socket.async_connect({address, port}, asio::as_tuple(asio::use_awaitable)));
    if (!connected) {
        co_return std::nullopt;
    }
    const auto error = std::get<0>(*connected);
    if (error && error != asio::error::connection_refused) {
        co_return std::nullopt;
    }
    const double elapsed = Milliseconds(MonotonicClock::now() - start).count();
    boost::system::error_code ignored;
    socket.close(ignored);
    co_return elapsed;
}

} // namespace

asio::awaitable<std::optional<double>> tcp_connect_three(IpAddress address, std::array<std::uint16_t, 3> ports,
    std::chrono::milliseconds limit)
{
    std::vector<asio::awaitable<std::optional<double>>> connects;
    for (const auto port : ports) {
        connects.push_back(connect_answer(address, port, limit));
    }
    const auto answers = co_await run_all(std::move(connects));
    for (const auto& answer : answers) {
        if (answer) {
            co_return answer;
        }
    }
    co_return std::nullopt;
}

asio::awaitable<std::optional<double>> probe_tcp(IpAddress address, std::chrono::milliseconds limit)
{
    co_return co_await tcp_connect_three(address, {80, 443, 53}, limit);
}

} // namespace vessa
