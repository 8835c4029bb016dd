// http_ping: the time to the first answer byte of a HEAD request over a kept-alive connection to
// port 80, so that repeated calls measure a warm connection without its handshake.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/common/address.hpp"

namespace vessa {

inline constexpr std::uint16_t http_ping_port = 80;
inline constexpr std::chrono::milliseconds http_ping_time_limit{2500};
inline constexpr std::size_t http_ping_read_size = 1024;
inline constexpr std::size_t http_ping_head_limit = 16'384;

// The target of repeated HTTP probes; its caller keeps it across calls and uses it from one task
// at a time. The connection is opened by the first call and dropped after a failed exchange.
struct HttpPingTarget {
    explicit HttpPingTarget(IpAddress to)
        : address(to)
    {
    }

    IpAddress address;
    std::optional<boost::asio::ip::tcp::socket> connection;
};

// "HEAD / HTTP/1.1", the address as Host (IPv6 in brackets) and "Connection: keep-alive".
std::string http_ping_request(const IpAddress& address);

// Milliseconds from the start of the request's write to the first answer byte; nothing when the
// connect, the write or the read fails, the server closes, or 2.5 s pass.
boost::asio::awaitable<std::optional<double>> http_ping(HttpPingTarget& target);

} // namespace vessa
