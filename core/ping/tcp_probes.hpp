// TCP connect probes for hosts that may not answer echoes (routers that drop ICMP): a host that
// accepts a connection or refuses it outright has answered, and the time to that answer is its
// round trip.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"

namespace vessa {

inline constexpr std::chrono::milliseconds kTcpConnectLimit{1'000};

// Three connects to `address` at once, each limited to `limit`; an accepted or refused connect
// is an answer, timed from its own start. The answer of the first port in argument order that
// answered (not the fastest), or none.
boost::asio::awaitable<std::optional<double>> tcp_connect_three(IpAddress address, std::array<std::uint16_t, 3> ports,
    std::chrono::milliseconds limit = kTcpConnectLimit);

// tcp_connect_three on ports 80, 443 and 53.
boost::asio::awaitable<std::optional<double>> probe_tcp(IpAddress address,
    std::chrono::milliseconds limit = kTcpConnectLimit);

} // namespace vessa
