// The asynchronous one-shot probes: an ICMP echo through the program's echo clients, with a TCP
// connect to port 443 standing in when the address's family has no client, and the connect
// probe itself. None of them blocks a thread and none reports an error: a failure is simply no
// round trip.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/ping/icmp_client.hpp"

namespace vessa {

// The program's two echo clients, created once at start; each is null when its socket could not
// be opened (no CAP_NET_RAW and a closed ping_group_range, or no IPv6). The ping mode follows
// the IPv4 client alone.
struct IcmpClients {
    std::shared_ptr<IcmpClient> v4;
    std::shared_ptr<IcmpClient> v6;
};

IcmpClients create_icmp_clients(const boost::asio::any_io_executor& executor);

// Whether `address` is echoed through an ICMP client; icmp_ping makes a TCP connect otherwise.
inline bool has_icmp_client_for(const IcmpClients& clients, IpAddress address)
{
    return (address.is_v4() ? clients.v4 : clients.v6) != nullptr;
}

inline constexpr std::chrono::milliseconds quick_ping_timeout{900};
inline constexpr std::uint16_t tcp_fallback_port = 443;

// One echo of 32 zero bytes through the client of the address's family: the round trip in
// milliseconds, or nothing on time-out or any failure. Without that client, tcp_fallback_ping.
boost::asio::awaitable<std::optional<double>> icmp_ping(const IcmpClients& clients, IpAddress address,
    std::uint16_t identifier, std::uint16_t sequence, std::chrono::nanoseconds timeout);

// icmp_ping with a 900 ms time-out.
boost::asio::awaitable<std::optional<double>> quick_ping(const IcmpClients& clients, IpAddress address,
    std::uint16_t identifier, std::uint16_t sequence);

// The time to establish a TCP connection to port 443 of the address (closed at once), or
// nothing when it is refused, fails or takes longer than `timeout`.
boost::asio::awaitable<std::optional<double>> tcp_fallback_ping(IpAddress address, std::chrono::nanoseconds timeout);

} // namespace vessa
