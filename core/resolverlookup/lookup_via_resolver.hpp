// Asking one chosen DNS server, and only that server, for the IPv4 addresses of a name, through
// c-ares: one server (UDP, then TCP when the answer is truncated; or TCP alone), one try of 3 s, no search list,
// no hosts file, nothing cached. The outcome is classified by c-ares's status codes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/resolverlookup/server_answer.hpp"

namespace vessa::resolverlookup {

// Past this a failure counts as a time-out whatever c-ares says.
inline constexpr std::chrono::milliseconds kTimeoutThreshold{2'950};

// What one c-ares query gave: its status and, on success, the answer message.
struct AresOutcome {
    int status = 0;
    std::vector<std::uint8_t> answer;
};

// The query name: every trailing dot removed, exactly one added.
std::string fully_qualified(std::string_view name);

// The classification of a finished query (steps after the lookup), `elapsed` since the start.
ServerAnswer classify_outcome(const resolvers::DnsServer& server, const AresOutcome& outcome,
    std::chrono::steady_clock::duration elapsed);

// How the question travels: over UDP (TCP only when the answer comes back truncated), or over TCP
// alone, which tells whether a server silent on UDP still answers on a stream.
enum class DnsTransport : std::uint8_t { udp, tcp };

// Blocking: the whole lookup on the calling thread (bounded by the 3 s time-out).
ServerAnswer lookup_via_resolver_blocking(const resolvers::DnsServer& server, const std::string& name,
    std::uint16_t port = 53, DnsTransport transport = DnsTransport::udp);

// The lookup on the blocking pool.
boost::asio::awaitable<ServerAnswer> lookup_via_resolver(resolvers::DnsServer server, std::string name,
    DnsTransport transport = DnsTransport::udp);

} // namespace vessa::resolverlookup
