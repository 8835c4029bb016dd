// Which local user opened a TCP connection to us over IPv4 loopback. Every local client has the
// address 127.0.0.1 (or another it may pick freely from 127.0.0.0/8), so the address tells
// clients apart no better than the port does; the user that owns the client's socket is what the
// kernel vouches for, and what a process cannot change.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/ip/tcp.hpp>

namespace vessa::platform::headless {

// The user id owning the client end of the connection between `client` and `server`, both on
// this machine, asked of the kernel's socket diagnostics (sock_diag); the error text on failure.
std::expected<std::uint32_t, std::string> peer_user(
    const boost::asio::ip::tcp::endpoint& client, const boost::asio::ip::tcp::endpoint& server);

// Reads the kernel's answer to that request: the user of its one socket record, or nothing when
// the answer holds none (an error message, a truncated or malformed one).
std::optional<std::uint32_t> parse_peer_user(std::span<const std::uint8_t> answer);

} // namespace vessa::platform::headless
