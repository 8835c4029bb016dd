// The system echo: blocking IPv4 echoes on a handle of their own (platform/icmp/icmp_handle.hpp),
// answered the way the program's tools expect (an echo outcome, a traceroute hop). Every call here
// blocks its thread for up to its time-out, so callers run it on the blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/address.hpp"
#include "core/ping/echo_records.hpp"
#include "core/runtime/cancel_flag.hpp"
#include "platform/icmp/icmp_handle.hpp"

namespace vessa {

enum class EchoError : std::uint8_t { timeout, unreachable, ttl_expired, too_big, send_failed };

// "timeout", "unreachable", "ttl_expired", "too_big", "send_failed".
std::string_view echo_error_name(EchoError error);

// The answer of one echo that could be attempted.
struct EchoOutcome {
    std::optional<double> rtt_ms;
    std::optional<std::string> from;
    std::optional<std::uint32_t> bytes;
    std::optional<std::uint32_t> mtu;
    std::optional<std::uint8_t> ttl;
    std::optional<EchoError> error;

    friend bool operator==(const EchoOutcome&, const EchoOutcome&) = default;
};

// The defaults and limits of icmp_send_echo.
inline constexpr std::uint16_t default_echo_payload = 56;
inline constexpr std::uint16_t largest_echo_payload = 65'507;
inline constexpr std::uint8_t default_echo_ttl = 128;
inline constexpr std::chrono::milliseconds default_echo_timeout{2000};

// The payload size and time-out that icmp_send_echo uses for these options.
std::uint16_t effective_payload_size(const PingOptions& options);
std::chrono::milliseconds effective_timeout(const PingOptions& options);

// One echo with the settings of `options` on a handle of its own. Nothing ("unavailable") when it
// cannot be attempted: an IPv6 address, no ICMP socket may be opened, or the only way is the ICMP
// helper and the payload is smaller than it sends (IcmpHandle::smallest_payload).
std::optional<EchoOutcome> icmp_send_echo(const IpAddress& destination, const PingOptions& options);

// The same on the caller's handle, for a series of echoes that never overlap (a manual ping run):
// opening and closing a socket for each echo costs more CPU than the echo itself. Nothing for an
// IPv6 address, or for a payload smaller than the handle sends.
std::optional<EchoOutcome> icmp_send_echo(platform::IcmpHandle& handle, const IpAddress& destination, const PingOptions& options);

// One echo of 32 zero bytes with the system's default TTL and a 900 ms time-out: the round trip
// of an echo reply, else nothing.
std::optional<double> quick_system_echo(Ipv4Address destination);

// One echo of 32 zero bytes with this TTL and a 2000 ms time-out on the caller's handle. Echo
// replies and TTL-expired answers count as answered, everything else as a silent hop.
TracerouteHop hop_echo(platform::IcmpHandle& handle, Ipv4Address destination, std::uint8_t ttl);

// The same with another time-out (measurements that pace themselves faster than the tools do).
TracerouteHop hop_echo(platform::IcmpHandle& handle, Ipv4Address destination, std::uint8_t ttl,
    std::chrono::milliseconds timeout);

// Receives each hop as it is known; answers false when nobody listens any more.
using HopSink = std::function<bool(const TracerouteHop&)>;

// Hop echoes for TTL 1 to 30 on one handle, each handed to `sink`, ending after the hop where
// the destination answered, when `cancel` is set or when the sink refuses a hop. The only error
// is the text of open_icmp_handle.
std::expected<void, std::string> trace_hops(Ipv4Address destination, const HopSink& sink,
    const CancelFlag& cancel);

} // namespace vessa
