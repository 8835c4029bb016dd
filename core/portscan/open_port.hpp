// What runs behind an open port: the probe its number calls for (an HTTP head request, a Redis
// PING, a TLS handshake on a second connection, or just listening), the first bytes read, and the
// service named from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/common/address.hpp"
#include "core/upnp/scan_pacer.hpp"

namespace vessa::portscan {

inline constexpr std::size_t kMaxServiceBytes = 512;
inline constexpr std::chrono::milliseconds kServiceReadLimit{1'500};
inline constexpr std::chrono::milliseconds kProbeWriteLimit{800};

// The service fields of one open port's finding.
struct ServiceFields {
    std::optional<std::string> service;
    bool byBanner = false;
    std::optional<std::string> banner;
    std::optional<std::uint16_t> httpStatus;
    std::optional<std::string> httpServer;
    std::optional<std::string> tls;
    std::optional<std::string> tlsName;

    friend bool operator==(const ServiceFields&, const ServiceFields&) = default;
};

// Up to 512 bytes within 1.5 s in all. In head mode reading goes on until the bytes hold an empty
// line; otherwise the first read that brings bytes ends it.
boost::asio::awaitable<std::vector<std::uint8_t>> read_banner(boost::asio::ip::tcp::socket& socket, bool head_mode);

// Asks the open connection's service what it is. `host` is the trimmed text the user gave; the
// TLS probe takes a slot of `pacer` before its own connection.
boost::asio::awaitable<ServiceFields> identify_open_port(boost::asio::ip::tcp::socket socket, std::uint16_t port,
    std::string host, IpAddress address, std::shared_ptr<upnp::ScanPacer> pacer);

} // namespace vessa::portscan
