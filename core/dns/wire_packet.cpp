#include "core/dns/wire_packet.hpp"

#include <cstddef>
#include <iterator>

namespace vessa {

namespace {

constexpr std::size_t kDnsHeaderBytes = 12;

struct LdnsRecordFree {
    void operator()(ldns_rr* record) const { ldns_rr_free(record); }
};
using LdnsRecord = std::unique_ptr<ldns_rr, LdnsRecordFree>;

// How many TSIG records ldns_wire2pkt would meet in the additional section. The records are walked
// with ldns's own record reader, in the order and numbers the header gives, because ldns steps
// past a record by the bytes its fields took, not by the record's declared data length: a record
// whose fields end early has the rest of its data read as the records that follow, and a TSIG
// record hidden there counts like any other. The walk stops where ldns would fail, since ldns
// keeps the records read before that point until the packet is freed.
std::size_t additional_tsig_count(std::span<const std::uint8_t> wire)
{
    if (wire.size() < kDnsHeaderBytes) {
        return 0;
    }
    constexpr ldns_pkt_section kSections[] = {
        LDNS_SECTION_QUESTION, LDNS_SECTION_ANSWER, LDNS_SECTION_AUTHORITY, LDNS_SECTION_ADDITIONAL};
    std::size_t position = kDnsHeaderBytes;
    std::size_t tsig = 0;
    for (std::size_t section = 0; section < std::size(kSections); ++section) {
        const std::size_t count_at = 4 + 2 * section;
        const std::size_t records = static_cast<std::size_t>((wire[count_at] << 8) | wire[count_at + 1]);
        for (std::size_t index = 0; index < records; ++index) {
            ldns_rr* raw = nullptr;
            const ldns_status status = ldns_wire2rr(&raw, wire.data(), wire.size(), &position, kSections[section]);
            const LdnsRecord record(raw);
            if (status != LDNS_STATUS_OK || !record) {
                return tsig;
            }
            if (kSections[section] == LDNS_SECTION_ADDITIONAL && ldns_rr_get_type(record.get()) == LDNS_RR_TYPE_TSIG) {
                ++tsig;
            }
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
