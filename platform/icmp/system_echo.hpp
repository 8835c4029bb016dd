// The system echo: blocking IPv4 echoes on a handle of their own, answered the way the program's
// tools expect (an echo outcome, a traceroute hop). Every call here blocks its thread for up to
// its time-out, so callers run it on the blocking pool.
//
// IcmpHandle is the lower half: one ICMP socket (a datagram "ping" socket when the system allows
// one, else a raw socket, else a channel of the ICMP helper) with its own identifier, sending one
// request at a time and waiting for the answer that carries that identifier and sequence: the
// echo reply, or an ICMP error quoting the request. Answers to earlier requests on the same
// handle, answers the kernel received after the time-out, and anybody else's are passed over.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/common/address.hpp"
#include "core/ping/echo_records.hpp"
#include "core/runtime/cancel_flag.hpp"
#include "platform/icmp/icmp_socket.hpp"

namespace vessa::platform {

// The status of one echo, numbered as the IP_STATUS values other systems' ICMP interfaces use.
enum class IpStatus : std::uint32_t {
    success = 0,
    dest_net_unreachable = 11002,
    dest_host_unreachable = 11003,
    dest_prot_unreachable = 11004,
    dest_port_unreachable = 11005,
    packet_too_big = 11009,
    request_timed_out = 11010,
    bad_route = 11012,
    ttl_expired_transit = 11013,
    ttl_expired_reassembly = 11014,
    parameter_problem = 11015,
    source_quench = 11016,
    general_failure = 11050,
};

// The status an ICMP answer of this type and code stands for.
IpStatus ip_status_of(std::uint8_t type, std::uint8_t code);

struct EchoRequestOptions {
    // Absent: the system's default TTL.
    std::optional<std::uint8_t> ttl;
    bool dont_fragment = false;
};

// What one request came back with.
struct SystemEchoReply {
    // 1 when an answer arrived (an echo reply or an ICMP error about the request), else 0.
    std::uint32_t reply_count = 0;
    IpStatus status = IpStatus::request_timed_out;
    // Who answered: the destination, or the router that reported.
    std::optional<Ipv4Address> address;
    // From just before the send to the kernel's receipt of the answer, in milliseconds.
    double round_trip_ms = 0;
    std::uint32_t data_size = 0;
    std::uint8_t ttl = 0;
    // "Fragmentation needed": the next-hop MTU the router reported, 0 when it did not.
    std::uint16_t next_hop_mtu = 0;
};

class IcmpHandle {
public:
    explicit IcmpHandle(IcmpSocket socket);

    // Sends one echo and waits up to `timeout` for its answer. A packet larger than the local
    // link allows with don't-fragment set fails before it is sent: no reply, status too big.
    SystemEchoReply send_echo(Ipv4Address destination, std::span<const std::byte> payload,
        const EchoRequestOptions& options, std::chrono::milliseconds timeout);

    IcmpSocketKind kind() const { return socket_.kind(); }

private:
    IcmpSocket socket_;
    std::uint16_t identifier_;
    std::uint16_t next_sequence_;
};

// A handle on a new socket; the error text is "couldn't open the ICMP handle (<system text>)".
std::expected<IcmpHandle, std::string> open_icmp_handle();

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
// cannot be attempted: an IPv6 address, or no ICMP socket may be opened.
std::optional<EchoOutcome> icmp_send_echo(const IpAddress& destination, const PingOptions& options);

// The same on the caller's handle, for a series of echoes that never overlap (a manual ping run):
// opening and closing a socket for each echo costs more CPU than the echo itself. Nothing for an
// IPv6 address.
std::optional<EchoOutcome> icmp_send_echo(IcmpHandle& handle, const IpAddress& destination, const PingOptions& options);

// One echo of 32 zero bytes with the system's default TTL and a 900 ms time-out: the round trip
// of an echo reply, else nothing.
std::optional<double> quick_system_echo(Ipv4Address destination);

// One echo of 32 zero bytes with this TTL and a 2000 ms time-out on the caller's handle. Echo
// replies and TTL-expired answers count as answered, everything else as a silent hop.
TracerouteHop hop_echo(IcmpHandle& handle, Ipv4Address destination, std::uint8_t ttl);

// The same with another time-out (measurements that pace themselves faster than the tools do).
TracerouteHop hop_echo(IcmpHandle& handle, Ipv4Address destination, std::uint8_t ttl,
    std::chrono::milliseconds timeout);

// Receives each hop as it is known; answers false when nobody listens any more.
using HopSink = std::function<bool(const TracerouteHop&)>;

// Hop echoes for TTL 1 to 30 on one handle, each handed to `sink`, ending after the hop where
// the destination answered, when `cancel` is set or when the sink refuses a hop. The only error
// is the text of open_icmp_handle.
std::expected<void, std::string> trace_hops(Ipv4Address destination, const HopSink& sink,
    const CancelFlag& cancel);

} // namespace vessa::platform
