// Opening one numbered hold-test connection: TCP to port 443 of the site's address within 8 s,
// then a TLS handshake (ALPN http/1.1 only) within 10 s. Every attempt leaves exactly one
// Connection row in the caller's list; nothing here retries.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "core/holdtest/hold_records.hpp"

namespace vessa::holdtest {

inline constexpr std::chrono::milliseconds kHoldConnectLimit{8'000};
inline constexpr std::chrono::milliseconds kHoldHandshakeLimit{10'000};
inline constexpr std::uint16_t kHoldPort = 443;

// The most bytes a connection keeps read ahead of its next exchange. Beyond this, bytes that
// arrive while the connection is quiet stay in the socket until an exchange reads them.
inline constexpr std::size_t kMostPendingBytes = 131'072;

using HoldTlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// One open connection; exchanges run on it one after another. Dropping it closes the socket.
struct HoldStream {
    std::unique_ptr<HoldTlsStream> tls;
    std::string pending;                         // bytes received beyond the previous response
    std::optional<std::uint32_t> keep_alive_secs;// as a response announced it
    bool closed = false;                         // the server said it closes, or the connection ended
    std::uint8_t index = 0;
};

boost::asio::awaitable<std::optional<HoldStream>> open_hold_connection(
    const HoldContext& context, std::vector<Connection>& rows, std::uint8_t index);

void report_failed_connection(std::uint8_t index, Instant run_start, std::vector<Connection>& rows,
    std::uint32_t tcp_ms, std::uint32_t tls_ms, std::string error);

} // namespace vessa::holdtest
