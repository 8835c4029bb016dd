#include "core/dns/answer_records.hpp"

#include <cstdlib>
#include <memory>

#include "core/common/utf8.hpp"
#include "core/dns/wire_packet.hpp"

namespace vessa {

namespace {

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

std::string rdf_text(const ldns_rdf* field)
{
    std::unique_ptr<char, FreeDeleter> text(ldns_rdf2str(field));
    return text ? std::string(text.get()) : std::string();
}

// A TXT field is one or more length-prefixed character strings.
void append_character_strings(std::string& out, const ldns_rdf* field)
{
    const std::uint8_t* data = ldns_rdf_data(field);
    const std::size_t size = ldns_rdf_size(field);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = data[at];
        const std::size_t available = std::min(length, size - at - 1);
        append_utf8_lossy(out, std::string_view(reinterpret_cast<const char*>(data + at + 1), available));
        at += 1 + available;
    }
}

} // namespace

std::string record_data_text(const ldns_rr* record)
{
    if (ldns_rr_get_type(record) != LDNS_RR_TYPE_TXT) {
        return record_presentation_text(record);
    }
    const std::size_t count = ldns_rr_rd_count(record);
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        append_character_strings(text, ldns_rr_rdf(record, index));
    }
    return text;
}

std::string record_presentation_text(const ldns_rr* record)
{
    const std::size_t count = ldns_rr_rd_count(record);
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) {
            text += ' ';
        }
        text += rdf_text(ldns_rr_rdf(record, index));
    }
    return text;
}

std::vector<DnsRecord> answer_rows(const ldns_pkt* answer)
{
    std::vector<DnsRecord> rows;
    const ldns_rr_list* records = ldns_pkt_answer(answer);
    if (records == nullptr) {
        return rows;
    }
    const std::size_t count = ldns_rr_list_rr_count(records);
    rows.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const ldns_rr* record = ldns_rr_list_rr(records, index);
        std::unique_ptr<char, FreeDeleter> type(ldns_rr_type2str(ldns_rr_get_type(record)));
        rows.push_back(DnsRecord{type ? std::string(type.get()) : std::string(), record_data_text(record),
            ldns_rr_ttl(record)});
    }
    return rows;
}

std::optional<std::vector<DnsRecord>> answer_rows_from_wire(std::span<const std::uint8_t> message)
{
    const auto packet = read_dns_packet(message);
    if (!packet) {
        return std::nullopt;
    }
    return answer_rows(packet->get());
}

} // namespace vessa
