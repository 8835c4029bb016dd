#include "core/ping/probes.hpp"

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/clock.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa {
namespace {

namespace asio = boost::asio;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::array<std::byte, 32> echo_payload{};

} // namespace

IcmpClients create_icmp_clients(const asio::any_io_executor& executor)
{
    IcmpClients clients;
    if (auto v4 = IcmpClient::create(executor, platform::IcmpFamily::v4)) {
        clients.v4 = std::move(*v4);
    }
    if (auto v6 = IcmpClient::create(executor, platform::IcmpFamily::v6)) {
        clients.v6 = std::move(*v6);
    }
    return clients;
}

asio::awaitable<std::optional<double>> icmp_ping(const IcmpClients& clients, IpAddress address,
    std::uint16_t identifier, std::uint16_t sequence, std::chrono::nanoseconds timeout)
{
    if (!has_icmp_client_for(clients, address)) {
        co_return co_await tcp_fallback_ping(address, timeout);
    }
    const auto& client = address.is_v4() ? clients.v4 : clients.v6;
    const auto reply = co_await client->ping(address, identifier, sequence, echo_payload, timeout);
    if (!reply) {
        co_return std::nullopt;
    }
    co_return reply->round_trip_ms;
}

asio::awaitable<std::optional<double>> quick_ping(const IcmpClients& clients, IpAddress address,
    std::uint16_t identifier, std::uint16_t sequence)
{
    co_return co_await icmp_ping(clients, address, identifier, sequence, quick_ping_timeout);
}

asio::awaitable<std::optional<double>> tcp_fallback_ping(IpAddress address, std::chrono::nanoseconds timeout)
{
    asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
    const Instant start = MonotonicClock::now();
    const auto connected = co_await with_time_limit(std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout),
        socket.async_connect({address, tcp_fallback_port}, asio::as_tuple(asio::use_awaitable)));
    if (!connected || std::get<0>(*connected)) {
        co_return std::nullopt;
    }
    const double elapsed = Milliseconds(MonotonicClock::now() - start).count();
    boost::system::error_code ignored;
    socket.close(ignored);
    co_return elapsed;
}

} // namespace vessa
