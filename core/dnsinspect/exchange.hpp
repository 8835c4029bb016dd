// One DNS exchange with one server over UDP, TCP or DNS over TLS, as the inspector makes it: each
// opens its own socket, keeps its time limit with the runtime's timers and reports every failure
// as an error code with an optional detail text.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/common/address.hpp"

namespace vessa::dnsinspect {

// The failure of one exchange: "io", "connect_failed", "tls_failed", "timeout", "http_status" ...
struct InspectError {
    std::string code;
    std::optional<std::string> detail;
    friend bool operator==(const InspectError&, const InspectError&) = default;
};

InspectError inspect_io_error(std::string code, const std::string& system_text);
InspectError inspect_http_error(std::string code, const std::string& client_text);
InspectError inspect_status_error(long status);

using Answer = std::expected<std::vector<std::uint8_t>, InspectError>;

inline constexpr std::uint16_t kDnsPort = 53;
inline constexpr std::uint16_t kDotPort = 853;
// The largest DNS message; also the receive buffer of a UDP exchange.
inline constexpr std::size_t kMaxDnsMessage = 65'535;

// Sends `query` from the local address that routes to the server and waits up to `limit` (from
// the send) for a datagram of at least two bytes carrying `id`; others are dropped.
boost::asio::awaitable<Answer> udp_query(boost::asio::ip::udp::endpoint server, std::span<const std::uint8_t> query,
    std::uint16_t id, std::chrono::milliseconds limit);

// One length-prefixed exchange over a new TCP connection.
boost::asio::awaitable<Answer> tcp_query(boost::asio::ip::tcp::endpoint server, std::span<const std::uint8_t> query);
boost::asio::awaitable<Answer> tcp_query_with_timeout(std::chrono::milliseconds limit,
    boost::asio::ip::tcp::endpoint server, std::span<const std::uint8_t> query);

// The same over TLS (ALPN "dot"), the certificate checked against the server's address; the whole
// exchange within `limit`.
boost::asio::awaitable<Answer> dot_query(std::chrono::milliseconds limit, boost::asio::ip::tcp::endpoint server,
    std::span<const std::uint8_t> query);

} // namespace vessa::dnsinspect
