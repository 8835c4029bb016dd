// Proxy checks of the connection diagnosis: a tunnel through a configured HTTP (CONNECT) or
// SOCKS5 proxy to a target, whether something listens on a local proxy port, and the status code
// of an HTTP/1.x answer's first line.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace vessa::proxy {

enum class ProxyScheme { http, socks };

struct ProxyServer {
    std::string host; // a name, an IPv4 literal or an IPv6 literal
    std::uint16_t port = 0;
    ProxyScheme scheme = ProxyScheme::http;
};

enum class ProxyOutcome { proxy_ok, proxy_unreachable, proxy_auth_required, proxy_refused };

// "proxy_ok", "proxy_unreachable", "proxy_auth_required" or "proxy_refused".
std::string_view proxy_outcome_text(ProxyOutcome outcome);

// An open tunnel: the connection just after the proxy's handshake, and how long that took.
struct Tunnel {
    boost::asio::ip::tcp::socket socket;
    std::uint32_t handshake_ms = 0;
};

inline constexpr std::size_t kLargestConnectAnswer = 16384;

// Opens a tunnel through `proxy` to target_host:target_port. A failure is one of the three
// failure outcomes: a lookup or connect failure or a handshake past `timeout` is unreachable; a
// credential demand (HTTP 407, SOCKS method 2) is auth_required; anything else the proxy says or
// does is refused. An HTTP answer head longer than 16,384 bytes is refused.
boost::asio::awaitable<std::expected<Tunnel, ProxyOutcome>> check_proxy(std::chrono::steady_clock::duration timeout,
    ProxyServer proxy, std::string target_host, std::uint16_t target_port);

struct LocalPortProbe {
    bool open = false;
    std::uint16_t port = 0;
    friend bool operator==(const LocalPortProbe&, const LocalPortProbe&) = default;
};

inline constexpr std::chrono::milliseconds kLocalProbeLimit{250};

// Whether a TCP connection to 127.0.0.1:port is established within 250 ms.
boost::asio::awaitable<LocalPortProbe> probe_local_proxy(std::uint16_t port);

// The status code of the first line of an HTTP/1.x answer ("HTTP/1." version, a 16-bit code).
std::optional<std::uint16_t> parse_status_line(std::span<const std::uint8_t> bytes);

} // namespace vessa::proxy
