// The connection steps of a site check, one after another on the chosen address: a TCP connection
// to port 443, a TLS handshake on it, and an HTTPS fetch of "/" on a connection of its own. Each
// returns the step's record and never fails; the hold test uses the same TLS and fetch rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/censorship/site_report.hpp"
#include "core/common/address.hpp"

namespace vessa::censorship {

inline constexpr std::chrono::seconds kTcpStepLimit{6};
inline constexpr std::chrono::seconds kTlsStepLimit{8};
inline constexpr long kHttpStepLimitMs = 12'000;
// The page is collected up to the first chunk that takes it past this many bytes.
inline constexpr std::size_t kPageCollectLimit = 65'535;
inline constexpr std::uint16_t kSitePort = 443;

// The desktop browser's user agent the fetch sends, so that sites answer as they do for people.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 "
    "Safari/537.36";

struct TcpStepResult {
    Step step;
    std::optional<boost::asio::ip::tcp::socket> connection; // open when the step is ok
};

// Connects to `address` on `port`, limited to 6 s ("timeout"), else the connection error's text.
boost::asio::awaitable<TcpStepResult> tcp_step(IpAddress address, std::uint16_t port = kSitePort);

// How a failed handshake ended, as far as the check cares.
enum class HandshakeEnd { certificate_failure, server_alert, other };

// The class of an OpenSSL handshake error (as the asio SSL category reports it).
HandshakeEnd handshake_end_kind(const boost::system::error_code& error);

struct TlsStepResult {
    TlsStep step;
    bool server_alert = false; // the server ended the handshake with a fatal alert
};

// The handshake on `connection` with the shared web configuration, limited to 8 s. `server_name`
// is a DNS name, or the address itself for a literal site (no SNI then; the certificate must name
// the address). The connection is closed afterwards, with nothing sent over it.
boost::asio::awaitable<TlsStepResult> tls_step(boost::asio::ip::tcp::socket connection, std::string server_name);

// Whether the HTTP step runs after this TLS step: a completed handshake or a server's alert.
bool http_step_follows(const TlsStepResult& tls);

// What an HTTPS fetch of "/" gave: the step, and for tests and the hold test what it read.
struct PageFetch {
    HttpStep step;
    std::string location; // printable "location" text, empty when absent or unprintable
    std::string page;     // the collected body as UTF-8 (invalid sequences replaced)
    bool complete = false;
};

// A GET of https://<site>/ with the browser user agent, no redirect, the program's own trust
// anchors, 12 s for everything, through the environment's proxy when one is set; a name is pinned
// to `address` so the client does no lookup (through a proxy, the proxy finds the site itself).
// Blocking: runs curl on the calling thread.
PageFetch fetch_front_page_blocking(const std::string& site, const IpAddress& address, std::uint16_t port = kSitePort);

// The same on the blocking pool.
boost::asio::awaitable<HttpStep> http_step(std::string site, IpAddress address);

// The "location" header's value as the classification takes it: empty unless every byte is a tab
// or printable ASCII.
std::string printable_location(std::string_view value);

} // namespace vessa::censorship
