// The helper's side of brokered echoes: the requests it sent and still waits on, the echo
// messages it builds for them, and the test that an arriving ICMP packet answers one of them.
// Its raw sockets see every ICMP packet of the host; only what passes `match` ever leaves the
// helper, and only as an Answer.
//
// An echo reply answers a request when it comes from the request's destination with the same
// identifier, sequence and payload. The payload opens with a cookie of eight bytes, so another
// process's echo with the same identifier and sequence (say, a ping run by root, or one a user
// sends to make the helper report it) never passes for ours; a payload too small to hold the
// whole cookie is never sent (smallest_payload). Each cookie is SipHash-2-4, keyed with random
// bits, of the request's count: whoever sees some of the helper's echoes on the wire (sent to a
// host of their own) learns nothing of the cookies of the others. An ICMP error answers a request
// when it quotes it: the same destination, identifier, sequence, the payload as far as it is
// quoted, and (IPv4) the checksum, which covers the whole payload. An IPv4 error may quote only
// the ICMP header, leaving the 16-bit checksum as the one check; so the table holds one request
// at a time for a destination, identifier and sequence, and a user cannot have the helper wait
// with many cookies (many checksums) at once for another program's errors.
//
// No system calls and no allocation: the helper's loop feeds it requests, packets and times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "platform/icmp/broker_protocol.hpp"

namespace vessa::platform::broker {

inline constexpr std::size_t echo_header_size = 8;
// Room for the largest echo message the helper builds.
inline constexpr std::size_t largest_echo_message = echo_header_size + largest_payload;

// One packet a raw socket delivered.
struct RawArrival {
    // IPv4: the whole packet, IP header first. IPv6: the ICMPv6 message alone.
    std::span<const std::byte> bytes;
    // IPv6: the sender and its interface, from the socket address.
    AddressBytes source{};
    std::uint32_t source_scope = 0;
    // IPv6: the hop limit the socket reported.
    std::optional<std::uint8_t> hop_limit;
    // The kernel's receive time stamp.
    std::optional<WallTime> received;
};

// The key of the cookies: 128 random bits, drawn anew by every helper.
using CookieKey = std::array<std::uint64_t, 2>;

class EchoTable {
public:
    static constexpr std::size_t capacity = 1024;

    explicit EchoTable(const CookieKey& key);

    struct Prepared {
        std::size_t slot = 0;
        // The ICMP message to send: header (IPv4 checksum filled in) and payload.
        std::span<const std::byte> message;
    };

    // Takes `request` (already decoded, so valid) into the table and writes its echo message into
    // `buffer` (at least largest_echo_message bytes). Refused as busy while every slot holds a
    // request still within its wait, or one of them has the same family, destination, identifier
    // and sequence; and for a size outside smallest_payload..largest_payload. `now_ms`: a
    // monotonic clock in milliseconds.
    std::expected<Prepared, Refusal> prepare(const EchoRequest& request, std::int64_t now_ms,
        std::span<std::byte> buffer);

    // The prepared request in `slot` left at `at`: answers may match it from now on.
    void sent(std::size_t slot, WallTime at);
    // The prepared request in `slot` was not sent.
    void forget(std::size_t slot);

    // The answer when `arrival` (a packet of `family`) answers a request that was sent and is
    // still within its wait; that request then leaves the table, so a duplicate is not reported.
    std::optional<Answer> match(Family family, const RawArrival& arrival, std::int64_t now_ms);

    // Requests sent and still within their wait.
    std::size_t waiting(std::int64_t now_ms) const;

private:
    struct Entry {
        bool used = false;
        bool sent = false;
        Family family = Family::v4;
        AddressBytes destination{};
        std::uint32_t scope_id = 0;
        std::uint16_t identifier = 0;
        std::uint16_t sequence = 0;
        std::uint16_t payload_size = 0;
        std::uint16_t checksum = 0;
        std::uint32_t tag = 0;
        std::uint64_t cookie = 0;
        std::int64_t deadline_ms = 0;
        WallTime sent_at;
    };

    bool live(const Entry& entry, std::int64_t now_ms) const;
    std::optional<Answer> match_v4(const RawArrival& arrival, std::int64_t now_ms);
    std::optional<Answer> match_v6(const RawArrival& arrival, std::int64_t now_ms);
    // The live sent entry of `family` for this destination, identifier and sequence whose payload
    // starts with `payload` (all of it for `whole`), with this IPv4 checksum when given.
    Entry* find(Family family, const AddressBytes& destination, std::uint16_t identifier, std::uint16_t sequence,
        std::span<const std::byte> payload, bool whole, std::optional<std::uint16_t> checksum, std::int64_t now_ms);
    Answer answer_for(Entry& entry) const;

    std::array<Entry, capacity> entries_{};
    CookieKey key_;
    std::uint64_t drawn_ = 0;
};

// Byte `index` of the payload of an echo whose cookie is `cookie`: the cookie's bytes first, then
// the index modulo 256.
std::byte echo_payload_byte(std::uint64_t cookie, std::size_t index);

} // namespace vessa::platform::broker
