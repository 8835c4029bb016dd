// One DNS question to one name server, asked on the calling thread: over UDP from the server's
// source address, and once more over TCP when the UDP answer comes back truncated. Only the bytes
// travel here; the caller reads the answer with `read_dns_packet`, so every answer passes the same
// checks as those of the other DNS tools.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dns/name_servers.hpp"

namespace vessa {

struct ServerExchangeLimits {
    std::chrono::milliseconds wait{5'000}; // for each UDP attempt, and for the whole TCP exchange
    int udp_attempts = 2;
};

// The answer's bytes: the first datagram from the server that carries the query's id (its first
// two bytes), or the TCP answer when that datagram has the TC bit set. None when the server does
// not answer within the limits, the source address cannot be bound or the connection fails.
// Blocking.
std::optional<std::vector<std::uint8_t>> exchange_with_name_server(const NameServer& server,
    std::span<const std::uint8_t> query, ServerExchangeLimits limits = {});

} // namespace vessa
