#include "platform/icmp/broker_protocol.hpp"

namespace vessa::platform::broker {
namespace {

// Requests: the only kind there is.
constexpr std::uint8_t echo_request_kind = 1;
constexpr std::uint8_t flag_dont_fragment = 1;

// Answers: which optional fields are there.
constexpr std::uint8_t flag_ttl = 1;
constexpr std::uint8_t flag_sent = 2;
constexpr std::uint8_t flag_received = 4;
constexpr std::uint32_t nanoseconds_per_second = 1'000'000'000;

std::uint8_t get_u8(std::span<const std::byte> bytes, std::size_t at)
{
    return std::to_integer<std::uint8_t>(bytes[at]);
}

std::uint16_t get_u16(std::span<const std::byte> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((get_u8(bytes, at) << 8) | get_u8(bytes, at + 1));
}

std::uint32_t get_u32(std::span<const std::byte> bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(get_u16(bytes, at)) << 16) | get_u16(bytes, at + 2);
}

std::uint64_t get_u64(std::span<const std::byte> bytes, std::size_t at)
{
    return (static_cast<std::uint64_t>(get_u32(bytes, at)) << 32) | get_u32(bytes, at + 4);
}

AddressBytes get_address(std::span<const std::byte> bytes, std::size_t at)
{
    AddressBytes address{};
    for (std::size_t index = 0; index < address.size(); ++index) {
        address[index] = get_u8(bytes, at + index);
    }
    return address;
}

void put_u8(std::span<std::byte> bytes, std::size_t at, std::uint8_t value)
{
    bytes[at] = std::byte{value};
}

void put_u16(std::span<std::byte> bytes, std::size_t at, std::uint16_t value)
{
    put_u8(bytes, at, static_cast<std::uint8_t>(value >> 8));
    put_u8(bytes, at + 1, static_cast<std::uint8_t>(value));
}

void put_u32(std::span<std::byte> bytes, std::size_t at, std::uint32_t value)
{
    put_u16(bytes, at, static_cast<std::uint16_t>(value >> 16));
    put_u16(bytes, at + 2, static_cast<std::uint16_t>(value));
}

void put_u64(std::span<std::byte> bytes, std::size_t at, std::uint64_t value)
{
    put_u32(bytes, at, static_cast<std::uint32_t>(value >> 32));
    put_u32(bytes, at + 4, static_cast<std::uint32_t>(value));
}

void put_address(std::span<std::byte> bytes, std::size_t at, const AddressBytes& address)
{
    for (std::size_t index = 0; index < address.size(); ++index) {
        put_u8(bytes, at + index, address[index]);
    }
}

bool known_family(std::uint8_t value)
{
    return value == static_cast<std::uint8_t>(Family::v4) || value == static_cast<std::uint8_t>(Family::v6);
}

// An IPv4 address uses the first four bytes and has no scope.
bool fits_family(Family family, const AddressBytes& address, std::uint32_t scope)
{
    if (family == Family::v6) {
        return true;
    }
    for (std::size_t index = family == Family::v4 ? 4 : 0; index < address.size(); ++index) {
        if (address[index] != 0) {
            return false;
        }
    }
    return scope == 0;
}

bool all_zero(const AddressBytes& address, std::size_t from, std::size_t to)
{
    for (std::size_t index = from; index < to; ++index) {
        if (address[index] != 0) {
            return false;
        }
    }
    return true;
}

// The answer with every field its kind does not carry set to zero: the one form it is encoded in.
Answer canonical(const Answer& answer)
{
    Answer kept;
    kept.kind = answer.kind;
    kept.tag = answer.tag;
    kept.identifier = answer.identifier;
    kept.sequence = answer.sequence;
    switch (answer.kind) {
    case AnswerKind::ready:
        kept.tag = 0;
        kept.identifier = 0;
        kept.sequence = 0;
        kept.value = answer.value & (ready_v4 | ready_v6);
        break;
    case AnswerKind::echo_reply:
    case AnswerKind::icmp_error:
        kept.family = answer.family;
        kept.icmp_type = answer.icmp_type;
        kept.icmp_code = answer.icmp_code;
        kept.ttl = answer.ttl;
        kept.source = answer.source;
        kept.source_scope = answer.source_scope;
        kept.destination = answer.destination;
        kept.destination_scope = answer.destination_scope;
        kept.sent = answer.sent;
        kept.received = answer.received;
        if (answer.kind == AnswerKind::echo_reply) {
            kept.data_size = answer.data_size;
        } else {
            kept.value = answer.value;
        }
        break;
    case AnswerKind::refused:
        kept.refusal = answer.refusal;
        break;
    case AnswerKind::send_failed:
        kept.family = answer.family;
        kept.value = answer.value;
        kept.destination = answer.destination;
        kept.destination_scope = answer.destination_scope;
        break;
    }
    return kept;
}

bool valid_time(const std::optional<WallTime>& time)
{
    return !time || time->nanoseconds < nanoseconds_per_second;
}

} // namespace

bool sendable_destination(Family family, const AddressBytes& address)
{
    if (family == Family::v4) {
        // 0/8 ("this network", the unspecified address), 224/4 multicast, 240/4 reserved and the
        // limited broadcast 255.255.255.255.
        return address[0] != 0 && address[0] < 224;
    }
    if (family != Family::v6) {
        return false;
    }
    // ff00::/8 multicast.
    if (address[0] == 0xff) {
        return false;
    }
    // :: (unspecified) and ::ffff:0:0/96 (IPv4-mapped); ::1 is loopback and fine.
    if (all_zero(address, 0, 10)) {
        const bool mapped = address[10] == 0xff && address[11] == 0xff;
        const bool unspecified = address[10] == 0 && address[11] == 0 && all_zero(address, 12, 16);
        return !mapped && !unspecified;
    }
    return true;
}

std::array<std::byte, request_size> encode_request(const EchoRequest& request)
{
    std::array<std::byte, request_size> bytes{};
    put_u8(bytes, 0, format_version);
    put_u8(bytes, 1, echo_request_kind);
    put_u8(bytes, 2, static_cast<std::uint8_t>(request.family));
    put_u8(bytes, 3, request.dont_fragment ? flag_dont_fragment : 0);
    put_u8(bytes, 4, request.ttl);
    put_u16(bytes, 6, request.payload_size);
    put_u16(bytes, 8, request.identifier);
    put_u16(bytes, 10, request.sequence);
    put_u32(bytes, 12, request.tag);
    put_u32(bytes, 16, request.wait_ms);
    put_address(bytes, 20, request.destination);
    put_u32(bytes, 36, request.scope_id);
    return bytes;
}

std::expected<EchoRequest, RefusedRequest> decode_request(std::span<const std::byte> bytes)
{
    if (bytes.size() != request_size) {
        return std::unexpected(RefusedRequest{});
    }
    RefusedRequest refused{Refusal::malformed, get_u32(bytes, 12), get_u16(bytes, 8), get_u16(bytes, 10)};
    const auto refuse = [&refused](Refusal reason) {
        refused.reason = reason;
        return std::unexpected(refused);
    };
    if (get_u8(bytes, 0) != format_version || get_u8(bytes, 1) != echo_request_kind || get_u8(bytes, 5) != 0
        || (get_u8(bytes, 3) & ~flag_dont_fragment) != 0) {
        return refuse(Refusal::malformed);
    }
    if (!known_family(get_u8(bytes, 2))) {
        return refuse(Refusal::family);
    }
    EchoRequest request;
    request.family = static_cast<Family>(get_u8(bytes, 2));
    request.dont_fragment = (get_u8(bytes, 3) & flag_dont_fragment) != 0;
    request.ttl = get_u8(bytes, 4);
    request.payload_size = get_u16(bytes, 6);
    request.identifier = refused.identifier;
    request.sequence = refused.sequence;
    request.tag = refused.tag;
    request.wait_ms = get_u32(bytes, 16);
    request.destination = get_address(bytes, 20);
    request.scope_id = get_u32(bytes, 36);
    if (!fits_family(request.family, request.destination, request.scope_id)) {
        return refuse(Refusal::malformed);
    }
    if (!sendable_destination(request.family, request.destination)) {
        return refuse(Refusal::destination);
    }
    if (request.payload_size < smallest_payload || request.payload_size > largest_payload) {
        return refuse(Refusal::size);
    }
    if (request.ttl == 0) {
        return refuse(Refusal::ttl);
    }
    if (request.wait_ms == 0 || request.wait_ms > longest_wait_ms) {
        return refuse(Refusal::wait);
    }
    return request;
}

std::array<std::byte, answer_size> encode_answer(const Answer& given)
{
    const Answer answer = canonical(given);
    std::array<std::byte, answer_size> bytes{};
    put_u8(bytes, 0, format_version);
    put_u8(bytes, 1, static_cast<std::uint8_t>(answer.kind));
    put_u8(bytes, 2, static_cast<std::uint8_t>(answer.family));
    put_u8(bytes, 3, answer.icmp_type);
    put_u8(bytes, 4, answer.icmp_code);
    put_u8(bytes, 5, answer.ttl.value_or(0));
    put_u8(bytes, 6, static_cast<std::uint8_t>((answer.ttl ? flag_ttl : 0) | (answer.sent ? flag_sent : 0)
        | (answer.received ? flag_received : 0)));
    put_u8(bytes, 7, answer.refusal ? static_cast<std::uint8_t>(*answer.refusal) : 0);
    put_u32(bytes, 8, answer.tag);
    put_u16(bytes, 12, answer.identifier);
    put_u16(bytes, 14, answer.sequence);
    put_u32(bytes, 16, answer.data_size);
    put_u32(bytes, 20, answer.value);
    put_address(bytes, 24, answer.source);
    put_u32(bytes, 40, answer.source_scope);
    put_address(bytes, 44, answer.destination);
    put_u32(bytes, 60, answer.destination_scope);
    const WallTime sent = answer.sent.value_or(WallTime{});
    put_u64(bytes, 64, static_cast<std::uint64_t>(sent.seconds));
    put_u32(bytes, 72, sent.nanoseconds);
    const WallTime received = answer.received.value_or(WallTime{});
    put_u64(bytes, 76, static_cast<std::uint64_t>(received.seconds));
    put_u32(bytes, 84, received.nanoseconds);
    return bytes;
}

std::optional<Answer> decode_answer(std::span<const std::byte> bytes)
{
    if (bytes.size() != answer_size || get_u8(bytes, 0) != format_version) {
        return std::nullopt;
    }
    const std::uint8_t kind = get_u8(bytes, 1);
    const std::uint8_t family = get_u8(bytes, 2);
    const std::uint8_t flags = get_u8(bytes, 6);
    const std::uint8_t refusal = get_u8(bytes, 7);
    if (kind < static_cast<std::uint8_t>(AnswerKind::ready) || kind > static_cast<std::uint8_t>(AnswerKind::send_failed)
        || (family != 0 && !known_family(family)) || (flags & ~(flag_ttl | flag_sent | flag_received)) != 0
        || refusal > static_cast<std::uint8_t>(Refusal::over_budget)) {
        return std::nullopt;
    }
    Answer answer;
    answer.kind = static_cast<AnswerKind>(kind);
    answer.family = static_cast<Family>(family);
    answer.icmp_type = get_u8(bytes, 3);
    answer.icmp_code = get_u8(bytes, 4);
    if ((flags & flag_ttl) != 0) {
        answer.ttl = get_u8(bytes, 5);
    } else if (get_u8(bytes, 5) != 0) {
        return std::nullopt;
    }
    if (refusal != 0) {
        answer.refusal = static_cast<Refusal>(refusal);
    }
    answer.tag = get_u32(bytes, 8);
    answer.identifier = get_u16(bytes, 12);
    answer.sequence = get_u16(bytes, 14);
    answer.data_size = get_u32(bytes, 16);
    answer.value = get_u32(bytes, 20);
    answer.source = get_address(bytes, 24);
    answer.source_scope = get_u32(bytes, 40);
    answer.destination = get_address(bytes, 44);
    answer.destination_scope = get_u32(bytes, 60);
    const WallTime sent{static_cast<std::int64_t>(get_u64(bytes, 64)), get_u32(bytes, 72)};
    const WallTime received{static_cast<std::int64_t>(get_u64(bytes, 76)), get_u32(bytes, 84)};
    if ((flags & flag_sent) != 0) {
        answer.sent = sent;
    } else if (sent != WallTime{}) {
        return std::nullopt;
    }
    if ((flags & flag_received) != 0) {
        answer.received = received;
    } else if (received != WallTime{}) {
        return std::nullopt;
    }

    // Each kind carries its own fields and nothing else, addresses fit the family, and a
    // refusal says why.
    const bool needs_family = answer.kind == AnswerKind::echo_reply || answer.kind == AnswerKind::icmp_error
        || answer.kind == AnswerKind::send_failed;
    if (needs_family != (answer.family != Family::none) || (answer.kind == AnswerKind::refused) != answer.refusal.has_value()
        || !fits_family(answer.family, answer.source, answer.source_scope)
        || !fits_family(answer.family, answer.destination, answer.destination_scope) || !valid_time(answer.sent)
        || !valid_time(answer.received) || canonical(answer) != answer) {
        return std::nullopt;
    }
    return answer;
}

} // namespace vessa::platform::broker
