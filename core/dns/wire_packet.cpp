#include "core/dns/wire_packet.hpp"

#include <cstddef>
#include <optional>

namespace vessa {

namespace {

constexpr std::size_t kDnsHeaderBytes = 12;
constexpr std::size_t kDnsRecordFixedBytes = 10; // type, class, TTL, data length
constexpr std::uint16_t kTsigRecordType = 250;

std::uint16_t dns_wire_u16(std::span<const std::uint8_t> wire, std::size_t at)
{
    return static_cast<std::uint16_t>((wire[at] << 8) | wire[at + 1]);
}

// The offset just past the name at `at`, or none where the name runs off the message or uses a
// label form other than plain labels and a closing pointer.
std::optional<std::size_t> skip_dns_wire_name(std::span<const std::uint8_t> wire, std::size_t at)
{
    while (at < wire.size()) {
        const std::uint8_t length = wire[at];
        if (length == 0) {
            return at + 1;
        }
        if ((length & 0xC0) == 0xC0) {
            return at + 2 <= wire.size() ? std::optional(at + 2) : std::nullopt;
        }
        if ((length & 0xC0) != 0) {
            return std::nullopt;
        }
        at += 1 + length;
    }
    return std::nullopt;
}

// How many TSIG records of the additional section are whole, counted up to where the message can
// no longer be walked: ldns fails there too, but only after it has read the records before.
std::size_t additional_tsig_count(std::span<const std::uint8_t> wire)
{
    if (wire.size() < kDnsHeaderBytes) {
        return 0;
    }
    const std::size_t questions = dns_wire_u16(wire, 4);
    const std::size_t before_additional = std::size_t{dns_wire_u16(wire, 6)} + dns_wire_u16(wire, 8);
    const std::size_t additional = dns_wire_u16(wire, 10);
    std::size_t at = kDnsHeaderBytes;
    for (std::size_t index = 0; index < questions; ++index) {
        const auto end = skip_dns_wire_name(wire, at);
        if (!end || *end + 4 > wire.size()) {
            return 0;
        }
        at = *end + 4;
    }
    std::size_t tsig = 0;
    for (std::size_t index = 0; index < before_additional + additional; ++index) {
        const auto end = skip_dns_wire_name(wire, at);
        if (!end || *end + kDnsRecordFixedBytes > wire.size()) {
            break;
        }
        at = *end + kDnsRecordFixedBytes + dns_wire_u16(wire, *end + 8);
        if (at > wire.size()) {
            break;
        }
        if (index >= before_additional && dns_wire_u16(wire, *end) == kTsigRecordType) {
            ++tsig;
        }
    }
    return tsig;
}

} // namespace

std::expected<LdnsPacket, std::string> read_dns_packet(std::span<const std::uint8_t> wire)
{
    if (additional_tsig_count(wire) > 1) {
        return std::unexpected(std::string("more than one TSIG record"));
    }
    ldns_pkt* raw = nullptr;
    const ldns_status status = ldns_wire2pkt(&raw, wire.data(), wire.size());
    LdnsPacket packet(raw);
    if (status != LDNS_STATUS_OK || !packet) {
        const char* reason = ldns_get_errorstr_by_id(status);
        return std::unexpected(std::string(reason != nullptr ? reason : "invalid DNS message"));
    }
    return packet;
}

} // namespace vessa
