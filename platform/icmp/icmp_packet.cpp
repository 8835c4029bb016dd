#include "platform/icmp/icmp_packet.hpp"

namespace vessa::platform {
namespace {

constexpr std::size_t ipv4_min_header = 20;
constexpr std::uint8_t protocol_icmp = 1;

std::uint8_t byte_at(std::span<const std::byte> bytes, std::size_t index)
{
    return std::to_integer<std::uint8_t>(bytes[index]);
}

std::uint16_t u16_at(std::span<const std::byte> bytes, std::size_t index)
{
    return static_cast<std::uint16_t>((byte_at(bytes, index) << 8) | byte_at(bytes, index + 1));
}

Ipv4Address ipv4_at(std::span<const std::byte> bytes, std::size_t index)
{
    return Ipv4Address(Ipv4Address::bytes_type{byte_at(bytes, index), byte_at(bytes, index + 1),
        byte_at(bytes, index + 2), byte_at(bytes, index + 3)});
}

// The IPv4 header at the start of `bytes`: its length, or nothing when it is not a plausible
// header of an ICMP packet.
std::optional<std::size_t> ipv4_header_length(std::span<const std::byte> bytes)
{
    if (bytes.size() < ipv4_min_header || (byte_at(bytes, 0) >> 4) != 4) {
        return std::nullopt;
    }
    const std::size_t length = static_cast<std::size_t>(byte_at(bytes, 0) & 0x0f) * 4;
    if (length < ipv4_min_header || length > bytes.size() || byte_at(bytes, 9) != protocol_icmp) {
        return std::nullopt;
    }
    return length;
}

bool is_quoting_error(std::uint8_t type)
{
    return type == icmp_type::unreachable_v4 || type == icmp_type::time_exceeded_v4
        || type == icmp_type::source_quench_v4 || type == icmp_type::parameter_problem_v4;
}

} // namespace

std::uint16_t internet_checksum(std::span<const std::byte> bytes)
{
    std::uint32_t sum = 0;
    std::size_t index = 0;
    for (; index + 1 < bytes.size(); index += 2) {
        sum += u16_at(bytes, index);
    }
    if (index < bytes.size()) {
        sum += static_cast<std::uint32_t>(byte_at(bytes, index)) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::byte> build_echo_request(IcmpFamily family, std::uint16_t identifier, std::uint16_t sequence,
    std::span<const std::byte> payload)
{
    std::vector<std::byte> message(icmp_header_size + payload.size());
    message[0] = std::byte{family == IcmpFamily::v4 ? icmp_type::echo_request_v4 : icmp_type::echo_request_v6};
    message[4] = std::byte(identifier >> 8);
    message[5] = std::byte(identifier & 0xff);
    message[6] = std::byte(sequence >> 8);
    message[7] = std::byte(sequence & 0xff);
    std::copy(payload.begin(), payload.end(), message.begin() + icmp_header_size);
    if (family == IcmpFamily::v4) {
        const std::uint16_t checksum = internet_checksum(message);
        message[2] = std::byte(checksum >> 8);
        message[3] = std::byte(checksum & 0xff);
    }
    return message;
}

std::optional<IcmpMessage> parse_ipv4_icmp_packet(std::span<const std::byte> packet)
{
    const auto header_length = ipv4_header_length(packet);
    if (!header_length) {
        return std::nullopt;
    }
    // The total-length field bounds the message; a datagram longer than the packet was truncated
    // on receipt and is read as far as it goes.
    const std::size_t total = std::min<std::size_t>(u16_at(packet, 2), packet.size());
    if (total < *header_length + icmp_header_size) {
        return std::nullopt;
    }
    const auto icmp = packet.subspan(*header_length, total - *header_length);

    IcmpMessage message;
    message.type = byte_at(icmp, 0);
    message.code = byte_at(icmp, 1);
    message.source = IpAddress(ipv4_at(packet, 12));
    message.ttl = byte_at(packet, 8);

    if (message.type == icmp_type::echo_reply_v4) {
        message.identifier = u16_at(icmp, 4);
        message.sequence = u16_at(icmp, 6);
        message.data_size = static_cast<std::uint32_t>(icmp.size() - icmp_header_size);
        return message;
    }
    if (!is_quoting_error(message.type)) {
        return std::nullopt;
    }
    // The quote: the original IP header and at least the first 8 bytes of its ICMP message.
    const auto quote = icmp.subspan(icmp_header_size);
    const auto quoted_header_length = ipv4_header_length(quote);
    if (!quoted_header_length || quote.size() < *quoted_header_length + icmp_header_size) {
        return std::nullopt;
    }
    const auto quoted_icmp = quote.subspan(*quoted_header_length);
    if (byte_at(quoted_icmp, 0) != icmp_type::echo_request_v4) {
        return std::nullopt;
    }
    message.identifier = u16_at(quoted_icmp, 4);
    message.sequence = u16_at(quoted_icmp, 6);
    message.quoted_destination = IpAddress(ipv4_at(quote, 16));
    if (message.type == icmp_type::unreachable_v4 && message.code == 4) {
        message.next_hop_mtu = u16_at(icmp, 6);
    }
    return message;
}

std::optional<IcmpMessage> parse_icmp_echo_reply(IcmpFamily family, std::span<const std::byte> message)
{
    const std::uint8_t expected = family == IcmpFamily::v4 ? icmp_type::echo_reply_v4 : icmp_type::echo_reply_v6;
    if (message.size() < icmp_header_size || byte_at(message, 0) != expected) {
        return std::nullopt;
    }
    IcmpMessage reply;
    reply.type = expected;
    reply.code = byte_at(message, 1);
    reply.identifier = u16_at(message, 4);
    reply.sequence = u16_at(message, 6);
    reply.data_size = static_cast<std::uint32_t>(message.size() - icmp_header_size);
    return reply;
}

std::optional<EchoIds> parse_own_echo_request(IcmpFamily family, std::span<const std::byte> message)
{
    const std::uint8_t expected = family == IcmpFamily::v4 ? icmp_type::echo_request_v4 : icmp_type::echo_request_v6;
    if (message.size() < icmp_header_size || byte_at(message, 0) != expected) {
        return std::nullopt;
    }
    return EchoIds{u16_at(message, 4), u16_at(message, 6)};
}

} // namespace vessa::platform
