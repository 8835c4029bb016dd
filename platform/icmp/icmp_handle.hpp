// A system echo handle: blocking IPv4 echoes on a handle of their own. Every call here blocks its
// thread for up to its time-out, so callers run it on the blocking pool.
//
// IcmpHandle is one ICMP socket (a datagram "ping" socket when the system allows one, else a raw
// socket, else a channel of the ICMP helper) with its own identifier, sending one request at a
// time and waiting for the answer that carries that identifier and sequence: the echo reply, or an
// ICMP error quoting the request. Answers to earlier requests on the same handle, answers the
// kernel received after the time-out, and anybody else's are passed over.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "platform/base/ip_address.hpp"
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
    // The smallest payload send_echo can send on this handle (IcmpSocket::smallest_echo_payload).
    std::size_t smallest_payload() const { return socket_.smallest_echo_payload(); }

private:
    IcmpSocket socket_;
    std::uint16_t identifier_;
    std::uint16_t next_sequence_;
};

// A handle on a new socket; the error text is "couldn't open the ICMP handle (<system text>)".
std::expected<IcmpHandle, std::string> open_icmp_handle();

} // namespace vessa::platform
