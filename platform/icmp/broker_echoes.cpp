#include "platform/icmp/broker_echoes.hpp"

namespace vessa::platform::broker {
namespace {

constexpr std::size_t ipv4_min_header = 20;
constexpr std::size_t ipv6_header = 40;
constexpr std::size_t cookie_size = 8;
static_assert(smallest_payload == cookie_size, "every payload holds the whole cookie");
constexpr std::uint8_t protocol_icmp = 1;
constexpr std::uint8_t protocol_icmpv6 = 58;

constexpr std::uint8_t echo_reply_v4 = 0;
constexpr std::uint8_t unreachable_v4 = 3;
constexpr std::uint8_t source_quench_v4 = 4;
constexpr std::uint8_t echo_request_v4 = 8;
constexpr std::uint8_t time_exceeded_v4 = 11;
constexpr std::uint8_t parameter_problem_v4 = 12;
constexpr std::uint8_t fragmentation_needed_v4 = 4;

constexpr std::uint8_t unreachable_v6 = 1;
constexpr std::uint8_t too_big_v6 = 2;
constexpr std::uint8_t time_exceeded_v6 = 3;
constexpr std::uint8_t parameter_problem_v6 = 4;
constexpr std::uint8_t echo_request_v6 = 128;
constexpr std::uint8_t echo_reply_v6 = 129;

std::uint8_t byte_at(std::span<const std::byte> bytes, std::size_t at)
{
    return std::to_integer<std::uint8_t>(bytes[at]);
}

std::uint16_t u16_at(std::span<const std::byte> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((byte_at(bytes, at) << 8) | byte_at(bytes, at + 1));
}

std::uint32_t u32_at(std::span<const std::byte> bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(u16_at(bytes, at)) << 16) | u16_at(bytes, at + 2);
}

AddressBytes address_at(std::span<const std::byte> bytes, std::size_t at, std::size_t length)
{
    AddressBytes address{};
    for (std::size_t index = 0; index < length; ++index) {
        address[index] = byte_at(bytes, at + index);
    }
    return address;
}

std::uint16_t checksum_of(std::span<const std::byte> bytes)
{
    std::uint32_t sum = 0;
    std::size_t index = 0;
    for (; index + 1 < bytes.size(); index += 2) {
        sum += u16_at(bytes, index);
    }
    if (index < bytes.size()) {
        sum += static_cast<std::uint32_t>(byte_at(bytes, index)) << 8;
    }
    while ((sum >> 16) != 0) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

std::uint64_t rotated(std::uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// SipHash-2-4 of one 64-bit word (its eight bytes in little-endian order) under `key`: a keyed
// function whose outputs tell nothing of the key, nor of each other, to whoever lacks it.
std::uint64_t keyed_hash(const CookieKey& key, std::uint64_t word)
{
    std::uint64_t v0 = key[0] ^ 0x736f'6d65'7073'6575ULL;
    std::uint64_t v1 = key[1] ^ 0x646f'7261'6e64'6f6dULL;
    std::uint64_t v2 = key[0] ^ 0x6c79'6765'6e65'7261ULL;
    std::uint64_t v3 = key[1] ^ 0x7465'6462'7974'6573ULL;
    const auto rounds = [&](int count) {
        for (int round = 0; round < count; ++round) {
            v0 += v1;
            v1 = rotated(v1, 13) ^ v0;
            v0 = rotated(v0, 32);
            v2 += v3;
            v3 = rotated(v3, 16) ^ v2;
            v0 += v3;
            v3 = rotated(v3, 21) ^ v0;
            v2 += v1;
            v1 = rotated(v1, 17) ^ v2;
            v2 = rotated(v2, 32);
        }
    };
    // The word, then the last block: the message length (8) in its top byte.
    for (const std::uint64_t block : {word, std::uint64_t{8} << 56}) {
        v3 ^= block;
        rounds(2);
        v0 ^= block;
    }
    v2 ^= 0xff;
    rounds(4);
    return v0 ^ v1 ^ v2 ^ v3;
}

// The IPv4 header at the start of `bytes` when it is one of an ICMP packet: its length.
std::optional<std::size_t> ipv4_icmp_header(std::span<const std::byte> bytes)
{
    if (bytes.size() < ipv4_min_header || (byte_at(bytes, 0) >> 4) != 4 || byte_at(bytes, 9) != protocol_icmp) {
        return std::nullopt;
    }
    const std::size_t length = static_cast<std::size_t>(byte_at(bytes, 0) & 0x0f) * 4;
    if (length < ipv4_min_header || length > bytes.size()) {
        return std::nullopt;
    }
    return length;
}

bool quotes_requests_v4(std::uint8_t type)
{
    return type == unreachable_v4 || type == source_quench_v4 || type == time_exceeded_v4
        || type == parameter_problem_v4;
}

bool quotes_requests_v6(std::uint8_t type)
{
    return type == unreachable_v6 || type == too_big_v6 || type == time_exceeded_v6 || type == parameter_problem_v6;
}

} // namespace

std::byte echo_payload_byte(std::uint64_t cookie, std::size_t index)
{
    if (index < cookie_size) {
        return std::byte(static_cast<std::uint8_t>(cookie >> (8 * (cookie_size - 1 - index))));
    }
    return std::byte(static_cast<std::uint8_t>(index % 256));
}

EchoTable::EchoTable(const CookieKey& key) : key_(key) {}

bool EchoTable::live(const Entry& entry, std::int64_t now_ms) const
{
    return entry.used && now_ms <= entry.deadline_ms;
}

std::expected<EchoTable::Prepared, Refusal> EchoTable::prepare(const EchoRequest& request, std::int64_t now_ms,
    std::span<std::byte> buffer)
{
    const std::size_t length = echo_header_size + request.payload_size;
    if (buffer.size() < length || request.payload_size < smallest_payload || request.payload_size > largest_payload) {
        return std::unexpected(Refusal::size);
    }
    // The first free slot, and no request of the same identity still waiting: one cookie at a time
    // for each, however many requests ask for it.
    std::size_t slot = entries_.size();
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const Entry& held = entries_[index];
        if (!live(held, now_ms)) {
            if (slot == entries_.size()) {
                slot = index;
            }
        } else if (held.family == request.family && held.destination == request.destination
            && held.identifier == request.identifier && held.sequence == request.sequence) {
            return std::unexpected(Refusal::busy);
        }
    }
    if (slot == entries_.size()) {
        return std::unexpected(Refusal::busy);
    }
    Entry& entry = entries_[slot];
    entry = Entry{};
    entry.used = true;
    entry.family = request.family;
    entry.destination = request.destination;
    entry.scope_id = request.scope_id;
    entry.identifier = request.identifier;
    entry.sequence = request.sequence;
    entry.payload_size = request.payload_size;
    entry.tag = request.tag;
    entry.cookie = keyed_hash(key_, ++drawn_);
    entry.deadline_ms = now_ms + request.wait_ms;

    const auto message = buffer.first(length);
    message[0] = std::byte{request.family == Family::v4 ? echo_request_v4 : echo_request_v6};
    message[1] = std::byte{0};
    message[2] = std::byte{0};
    message[3] = std::byte{0};
    message[4] = std::byte(static_cast<std::uint8_t>(request.identifier >> 8));
    message[5] = std::byte(static_cast<std::uint8_t>(request.identifier));
    message[6] = std::byte(static_cast<std::uint8_t>(request.sequence >> 8));
    message[7] = std::byte(static_cast<std::uint8_t>(request.sequence));
    for (std::size_t index = 0; index < request.payload_size; ++index) {
        message[echo_header_size + index] = echo_payload_byte(entry.cookie, index);
    }
    // The kernel computes the ICMPv6 checksum over its pseudo-header; IPv4's is ours.
    if (request.family == Family::v4) {
        entry.checksum = checksum_of(message);
        message[2] = std::byte(static_cast<std::uint8_t>(entry.checksum >> 8));
        message[3] = std::byte(static_cast<std::uint8_t>(entry.checksum));
    }
    return Prepared{slot, message};
}

void EchoTable::sent(std::size_t slot, WallTime at)
{
    if (slot < entries_.size() && entries_[slot].used) {
        entries_[slot].sent = true;
        entries_[slot].sent_at = at;
    }
}

void EchoTable::forget(std::size_t slot)
{
    if (slot < entries_.size()) {
        entries_[slot] = Entry{};
    }
}

std::size_t EchoTable::waiting(std::int64_t now_ms) const
{
    std::size_t count = 0;
    for (const Entry& entry : entries_) {
        if (live(entry, now_ms) && entry.sent) {
            ++count;
        }
    }
    return count;
}

EchoTable::Entry* EchoTable::find(Family family, const AddressBytes& destination, std::uint16_t identifier,
    std::uint16_t sequence, std::span<const std::byte> payload, bool whole, std::optional<std::uint16_t> checksum,
    std::int64_t now_ms)
{
    for (Entry& entry : entries_) {
        if (!live(entry, now_ms) || !entry.sent || entry.family != family || entry.destination != destination
            || entry.identifier != identifier || entry.sequence != sequence) {
            continue;
        }
        if (whole ? payload.size() != entry.payload_size : payload.size() > entry.payload_size) {
            continue;
        }
        // A quote must hold at least the cookie, or the checksum that covers it.
        if (!whole && !checksum && payload.size() < cookie_size) {
            continue;
        }
        if (checksum && *checksum != entry.checksum) {
            continue;
        }
        bool same = true;
        for (std::size_t index = 0; index < payload.size() && same; ++index) {
            same = payload[index] == echo_payload_byte(entry.cookie, index);
        }
        if (same) {
            return &entry;
        }
    }
    return nullptr;
}

Answer EchoTable::answer_for(Entry& entry) const
{
    Answer answer;
    answer.family = entry.family;
    answer.tag = entry.tag;
    answer.identifier = entry.identifier;
    answer.sequence = entry.sequence;
    answer.destination = entry.destination;
    answer.destination_scope = entry.scope_id;
    answer.sent = entry.sent_at;
    return answer;
}

std::optional<Answer> EchoTable::match(Family family, const RawArrival& arrival, std::int64_t now_ms)
{
    if (family == Family::v4) {
        return match_v4(arrival, now_ms);
    }
    if (family == Family::v6) {
        return match_v6(arrival, now_ms);
    }
    return std::nullopt;
}

std::optional<Answer> EchoTable::match_v4(const RawArrival& arrival, std::int64_t now_ms)
{
    const auto packet = arrival.bytes;
    const auto header = ipv4_icmp_header(packet);
    if (!header) {
        return std::nullopt;
    }
    // The total length bounds the message; a longer claim than what arrived is read as far as it goes.
    const std::size_t total = u16_at(packet, 2) < packet.size() ? u16_at(packet, 2) : packet.size();
    if (total < *header + echo_header_size) {
        return std::nullopt;
    }
    const auto icmp = packet.subspan(*header, total - *header);
    const std::uint8_t type = byte_at(icmp, 0);
    const AddressBytes sender = address_at(packet, 12, 4);

    Entry* entry = nullptr;
    Answer answer;
    if (type == echo_reply_v4) {
        entry = find(Family::v4, sender, u16_at(icmp, 4), u16_at(icmp, 6), icmp.subspan(echo_header_size), true,
            std::nullopt, now_ms);
        if (entry == nullptr) {
            return std::nullopt;
        }
        answer = answer_for(*entry);
        answer.kind = AnswerKind::echo_reply;
        answer.data_size = static_cast<std::uint32_t>(icmp.size() - echo_header_size);
    } else if (quotes_requests_v4(type)) {
        // The quote: the request's IP header and at least its ICMP header.
        const auto quote = icmp.subspan(echo_header_size);
        const auto quoted_header = ipv4_icmp_header(quote);
        if (!quoted_header || quote.size() < *quoted_header + echo_header_size) {
            return std::nullopt;
        }
        // The quoted datagram's own length ends the request (extensions may follow a quote).
        const std::size_t quoted_total = u16_at(quote, 2);
        if (quoted_total < *quoted_header + echo_header_size) {
            return std::nullopt;
        }
        const auto request = quote.subspan(*quoted_header, (quoted_total < quote.size() ? quoted_total : quote.size())
            - *quoted_header);
        if (byte_at(request, 0) != echo_request_v4 || byte_at(request, 1) != 0) {
            return std::nullopt;
        }
        entry = find(Family::v4, address_at(quote, 16, 4), u16_at(request, 4), u16_at(request, 6),
            request.subspan(echo_header_size), false, u16_at(request, 2), now_ms);
        if (entry == nullptr) {
            return std::nullopt;
        }
        answer = answer_for(*entry);
        answer.kind = AnswerKind::icmp_error;
        if (type == unreachable_v4 && byte_at(icmp, 1) == fragmentation_needed_v4) {
            answer.value = u16_at(icmp, 6);
        }
    } else {
        return std::nullopt;
    }
    answer.icmp_type = type;
    answer.icmp_code = byte_at(icmp, 1);
    answer.ttl = byte_at(packet, 8);
    answer.source = sender;
    answer.received = arrival.received;
    *entry = Entry{};
    return answer;
}

std::optional<Answer> EchoTable::match_v6(const RawArrival& arrival, std::int64_t now_ms)
{
    const auto icmp = arrival.bytes;
    if (icmp.size() < echo_header_size) {
        return std::nullopt;
    }
    const std::uint8_t type = byte_at(icmp, 0);
    Entry* entry = nullptr;
    Answer answer;
    if (type == echo_reply_v6) {
        entry = find(Family::v6, arrival.source, u16_at(icmp, 4), u16_at(icmp, 6), icmp.subspan(echo_header_size), true,
            std::nullopt, now_ms);
        // A link-local destination answers on the interface it was asked on.
        if (entry == nullptr || (entry->scope_id != 0 && entry->scope_id != arrival.source_scope)) {
            return std::nullopt;
        }
        answer = answer_for(*entry);
        answer.kind = AnswerKind::echo_reply;
        answer.data_size = static_cast<std::uint32_t>(icmp.size() - echo_header_size);
    } else if (quotes_requests_v6(type)) {
        // The quote: the request's IPv6 header (we send no extension headers) and its ICMPv6 message.
        const auto quote = icmp.subspan(echo_header_size);
        if (quote.size() < ipv6_header + echo_header_size || (byte_at(quote, 0) >> 4) != 6
            || byte_at(quote, 6) != protocol_icmpv6) {
            return std::nullopt;
        }
        const std::size_t quoted_payload = u16_at(quote, 4);
        if (quoted_payload < echo_header_size) {
            return std::nullopt;
        }
        const std::size_t available = quote.size() - ipv6_header;
        const auto request = quote.subspan(ipv6_header, quoted_payload < available ? quoted_payload : available);
        if (byte_at(request, 0) != echo_request_v6 || byte_at(request, 1) != 0) {
            return std::nullopt;
        }
        entry = find(Family::v6, address_at(quote, 24, 16), u16_at(request, 4), u16_at(request, 6),
            request.subspan(echo_header_size), false, std::nullopt, now_ms);
        if (entry == nullptr) {
            return std::nullopt;
        }
        answer = answer_for(*entry);
        answer.kind = AnswerKind::icmp_error;
        if (type == too_big_v6) {
            answer.value = u32_at(icmp, 4);
        }
    } else {
        return std::nullopt;
    }
    answer.icmp_type = type;
    answer.icmp_code = byte_at(icmp, 1);
    answer.ttl = arrival.hop_limit;
    answer.source = arrival.source;
    answer.source_scope = arrival.source_scope;
    answer.received = arrival.received;
    *entry = Entry{};
    return answer;
}

} // namespace vessa::platform::broker
