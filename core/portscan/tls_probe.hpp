// The port scan's TLS probe: one handshake through TLS inspection's probe (which accepts any
// certificate and records what the server presented), read down to the protocol version and the
// name of the leaf certificate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"

namespace vessa::portscan {

struct TlsProbeResult {
    std::string version;                  // "TLS 1.3", "TLS 1.2", …
    std::optional<std::string> leaf_name; // subject common name, else the first alternative name
};

// The name handed to the handshake: the host text when it is a DNS name or an address, else the
// address. Only a DNS name is sent as SNI; nothing is enforced either way.
std::string tls_server_name(std::string_view host, const IpAddress& address);

// Connects (6 s) and shakes hands (8 s); nothing on any failure. No data is sent.
boost::asio::awaitable<std::optional<TlsProbeResult>> tls_probe(std::string host, IpAddress address, std::uint16_t port);

} // namespace vessa::portscan
