// The messages between the program and vessa-icmp-helper, the small program that keeps the raw
// ICMP sockets. The program asks for echo requests; the helper builds and sends them and answers
// with what came back for them. Nothing else crosses: no packet bytes, no descriptors.
//
// Each message is one record of a fixed size on a SOCK_SEQPACKET socket pair, fields at fixed
// offsets in network byte order, opening with the format's version. The helper reads requests
// from whatever process started it, so decoding a request checks every field and every value
// (a destination the caller may send to, sizes, TTL) and says which one it refused. Answers are
// checked as strictly, so that whatever decodes encodes back to the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace vessa::platform::broker {

inline constexpr std::uint8_t format_version = 1;
inline constexpr std::size_t request_size = 40;
inline constexpr std::size_t answer_size = 88;

// The largest echo payload: an IPv4 datagram of 65,535 bytes less its header and the ICMP header.
inline constexpr std::uint16_t largest_payload = 65'507;
// The smallest: the helper's cookie (broker_echoes.hpp) fills the first eight bytes, and a reply
// without the whole of it could be another process's.
inline constexpr std::uint16_t smallest_payload = 8;
// The longest a request waits for its answer; the program's longest echo time-out is 30 s.
inline constexpr std::uint32_t longest_wait_ms = 60'000;

enum class Family : std::uint8_t { none = 0, v4 = 4, v6 = 6 };

// An IPv4 address fills the first four bytes; the rest stays zero.
using AddressBytes = std::array<std::uint8_t, 16>;

struct EchoRequest {
    Family family = Family::v4;
    AddressBytes destination{};
    // IPv6 only: the interface of a link-local destination (0: none).
    std::uint32_t scope_id = 0;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    // smallest_payload to largest_payload.
    std::uint16_t payload_size = 0;
    // TTL (IPv4) or hop limit (IPv6), 1 to 255.
    std::uint8_t ttl = 64;
    bool dont_fragment = false;
    // How long the helper keeps the request to match answers, 1 ms to longest_wait_ms.
    std::uint32_t wait_ms = 1000;
    // The program's own mark, repeated in every answer about the request.
    std::uint32_t tag = 0;

    friend bool operator==(const EchoRequest&, const EchoRequest&) = default;
};

// Why the helper sent nothing for a request.
enum class Refusal : std::uint8_t {
    // Not a request of this format: wrong length, version, kind, flags or padding.
    malformed = 1,
    family = 2,
    // Unspecified, multicast, broadcast or reserved, or an IPv4 address in IPv6 form.
    destination = 3,
    // A payload under smallest_payload or over largest_payload.
    size = 4,
    ttl = 5,
    wait = 6,
    // Too many requests wait for their answers already, or one with the same destination,
    // identifier and sequence does: the request may be asked again once that one has ended.
    busy = 7,
    // The helper has no socket of that family.
    unavailable = 8,
    // More requests, or more bytes, than the helper sends in a second (send_budget.hpp): the
    // request may be asked again a moment later.
    over_budget = 9,
};

struct RefusedRequest {
    Refusal reason = Refusal::malformed;
    // Read from the request when it had the right length, else 0.
    std::uint32_t tag = 0;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;

    friend bool operator==(const RefusedRequest&, const RefusedRequest&) = default;
};

std::array<std::byte, request_size> encode_request(const EchoRequest& request);
std::expected<EchoRequest, RefusedRequest> decode_request(std::span<const std::byte> bytes);

// Whether the helper may send an echo to this address: not unspecified, multicast, broadcast,
// reserved (240/4) or "this network" (0/8), nor IPv4 written as IPv6. Subnet broadcasts are
// refused by the kernel itself, since the helper never allows broadcasts on its sockets.
bool sendable_destination(Family family, const AddressBytes& address);

enum class AnswerKind : std::uint8_t {
    // The helper's first message: which families it has sockets of (bit 0 IPv4, bit 1 IPv6).
    ready = 1,
    echo_reply = 2,
    // An ICMP error quoting the request: unreachable, time exceeded, too big, parameter problem.
    icmp_error = 3,
    refused = 4,
    // The kernel refused the send; `value` holds its errno.
    send_failed = 5,
};

inline constexpr std::uint32_t ready_v4 = 1;
inline constexpr std::uint32_t ready_v6 = 2;

// A wall-clock time (CLOCK_REALTIME, as the kernel stamps packets).
struct WallTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const WallTime&, const WallTime&) = default;
};

struct Answer {
    AnswerKind kind = AnswerKind::ready;
    // Of the request (none for a refusal and for ready).
    Family family = Family::none;
    std::uint32_t tag = 0;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    // Echo reply and ICMP error: the message's type and code.
    std::uint8_t icmp_type = 0;
    std::uint8_t icmp_code = 0;
    // Refused: why.
    std::optional<Refusal> refusal;
    // Echo reply and ICMP error: TTL or hop limit of the arriving packet.
    std::optional<std::uint8_t> ttl;
    // Echo reply: payload bytes.
    std::uint32_t data_size = 0;
    // Ready: the families; ICMP error: the next-hop MTU a "too big" reported; send failed: errno.
    std::uint32_t value = 0;
    // Echo reply and ICMP error: who sent it.
    AddressBytes source{};
    std::uint32_t source_scope = 0;
    // Echo reply, ICMP error and send failed: the request's destination.
    AddressBytes destination{};
    std::uint32_t destination_scope = 0;
    // Echo reply and ICMP error: when the helper sent the request, and when the kernel received
    // the answer (absent when it gave no time stamp).
    std::optional<WallTime> sent;
    std::optional<WallTime> received;

    friend bool operator==(const Answer&, const Answer&) = default;
};

std::array<std::byte, answer_size> encode_answer(const Answer& answer);
// Nothing for bytes that are not exactly one answer as encode_answer writes it.
std::optional<Answer> decode_answer(std::span<const std::byte> bytes);

} // namespace vessa::platform::broker
