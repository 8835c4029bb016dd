// The port scan's TLS probe: a handshake on a new connection that accepts any certificate and
// keeps what the server presented, to name the protocol version and the certificate's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"

namespace vessa::portscan {

inline constexpr std::chrono::seconds kTlsConnectLimit{6};
inline constexpr std::chrono::seconds kTlsHandshakeLimit{8};

struct TlsProbeResult {
    std::string version;                 // "TLS 1.3", "TLS 1.2", or OpenSSL's name of another
    std::optional<std::string> leaf_name; // subject common name, else the first alternative name
};

// The name sent as SNI and checked nowhere: the host text when it is a DNS name or an address,
// else the address; nothing when neither works.
std::optional<std::string> tls_server_name(std::string_view host, const IpAddress& address);

// Connects (6 s) and shakes hands (8 s); nothing on any failure. No data is sent.
boost::asio::awaitable<std::optional<TlsProbeResult>> tls_probe(std::string host, IpAddress address, std::uint16_t port);

} // namespace vessa::portscan
