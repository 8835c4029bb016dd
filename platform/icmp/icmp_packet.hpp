// ICMP echo messages on the wire: building echo requests and reading whatever ICMP arrives back.
// Everything read here is outside input (any host on the path can send it), so every parser checks
// each length before it reads and answers nothing for a message it cannot make sense of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/ip_address.hpp"

namespace vessa::platform {

enum class IcmpFamily : std::uint8_t { v4, v6 };

// ICMP message types this layer reads or writes.
namespace icmp_type {
inline constexpr std::uint8_t echo_reply_v4 = 0;
inline constexpr std::uint8_t unreachable_v4 = 3;
inline constexpr std::uint8_t source_quench_v4 = 4;
inline constexpr std::uint8_t echo_request_v4 = 8;
inline constexpr std::uint8_t time_exceeded_v4 = 11;
inline constexpr std::uint8_t parameter_problem_v4 = 12;
inline constexpr std::uint8_t echo_request_v6 = 128;
inline constexpr std::uint8_t echo_reply_v6 = 129;
} // namespace icmp_type

inline constexpr std::size_t icmp_header_size = 8;

// The RFC 1071 one's-complement sum, as written into an ICMPv4 header.
std::uint16_t internet_checksum(std::span<const std::byte> bytes);

// An echo request: type, code 0, checksum, identifier, sequence, payload. The IPv4 checksum is
// filled in; for ICMPv6 it stays 0 because the kernel computes it over the pseudo-header.
std::vector<std::byte> build_echo_request(IcmpFamily family, std::uint16_t identifier, std::uint16_t sequence,
    std::span<const std::byte> payload);

// One ICMP message as read from a socket: an echo reply, or an error that quotes one of our echo
// requests.
struct IcmpMessage {
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    // Identifier and sequence of the echo reply, or of the echo request that an error quotes.
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    // Echo reply: payload bytes after the 8-byte ICMP header.
    std::uint32_t data_size = 0;
    // Sender and TTL (hop limit); from the IPv4 header of a raw packet, else from the socket.
    std::optional<IpAddress> source;
    std::optional<std::uint8_t> ttl;
    // Error: the destination of the quoted echo request (when the quote holds its IP header).
    std::optional<IpAddress> quoted_destination;
    // "Fragmentation needed": the next-hop MTU the router reported (0 when it did not say).
    std::uint16_t next_hop_mtu = 0;

    bool is_echo_reply() const { return type == icmp_type::echo_reply_v4 || type == icmp_type::echo_reply_v6; }
};

// A whole IPv4 packet as a raw ICMP socket delivers it (IP header first). Answers an echo reply,
// or a destination-unreachable, time-exceeded, source-quench or parameter-problem message quoting
// an ICMP echo request; nothing for anything else or anything malformed.
std::optional<IcmpMessage> parse_ipv4_icmp_packet(std::span<const std::byte> packet);

// An ICMP message without IP header, as ICMP datagram sockets and raw ICMPv6 sockets deliver it.
// Answers echo replies only: errors reach those sockets through the error queue instead.
std::optional<IcmpMessage> parse_icmp_echo_reply(IcmpFamily family, std::span<const std::byte> message);

// The identifier and sequence of an echo request as we sent it (the error queue of a datagram
// socket returns our own request with the error).
struct EchoIds {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
};
std::optional<EchoIds> parse_own_echo_request(IcmpFamily family, std::span<const std::byte> message);

} // namespace vessa::platform
