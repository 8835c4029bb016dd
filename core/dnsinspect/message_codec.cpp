#include "core/dnsinspect/message_codec.hpp"

#include <array>
#include <cstdlib>

#include "core/common/address.hpp"
#include "core/common/address_text.hpp"
#include "core/common/unicode_case.hpp"
#include "core/common/utf8.hpp"
#include "core/dns/answer_records.hpp"
#include "core/dns/lookup_dns_records.hpp"
#include "core/dns/wire_packet.hpp"

namespace vessa::dnsinspect {

namespace {

// Type codes from the IANA registry; ANAME has none there and goes out as 65305.
constexpr std::array<RecordType, 32> kAcceptedTypes{{
    {"A", 1}, {"AAAA", 28}, {"ANAME", 65305}, {"CAA", 257}, {"CDS", 59}, {"CDNSKEY", 60}, {"CERT", 37},
    {"CNAME", 5}, {"CSYNC", 62}, {"DNSKEY", 48}, {"DS", 43}, {"HINFO", 13}, {"HTTPS", 65}, {"KEY", 25},
    {"MX", 15}, {"NAPTR", 35}, {"NS", 2}, {"NSEC", 47}, {"NSEC3", 50}, {"NSEC3PARAM", 51}, {"NULL", 10},
    {"OPENPGPKEY", 61}, {"PTR", 12}, {"RRSIG", 46}, {"SIG", 24}, {"SOA", 6}, {"SRV", 33}, {"SSHFP", 44},
    {"SVCB", 64}, {"TLSA", 52}, {"TSIG", 250}, {"TXT", 16},
}};

constexpr std::uint16_t kEdnsPayloadSize = 1232;

std::string owned_text(char* text)
{
    std::string copy = text != nullptr ? text : "";
    std::free(text);
    return copy;
}

std::string_view strip_brackets(std::string_view text)
{
    while (!text.empty() && (text.front() == '[' || text.front() == ']')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '[' || text.back() == ']')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view trimmed(std::string_view text)
{
    return trim_unicode_space(text);
}

} // namespace

std::optional<RecordType> record_type_from_name(std::string_view text)
{
    const std::string valid = utf8_lossy(text);
    const std::string upper = to_upper_unicode(trimmed(valid));
    for (const auto& type : kAcceptedTypes) {
        if (type.mnemonic == upper) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<IpAddress> server_address(std::string_view server)
{
    const std::string valid = utf8_lossy(server);
    return parse_ip(strip_brackets(trimmed(valid)));
}

std::string query_name_for(std::string_view name, const RecordType& type)
{
    const std::string valid = utf8_lossy(name);
    const std::string_view text = trimmed(valid);
    if (type.code == LDNS_RR_TYPE_PTR) {
        if (const auto address = parse_ip(strip_brackets(text))) {
            return reverse_lookup_name(*address) + ".";
        }
    }
    std::string out(text);
    if (out.empty() || out.back() != '.') {
        out += '.';
    }
    return out;
}

std::expected<QueryName, std::string> parse_query_name(const std::string& text)
{
    if (text.find('\0') != std::string::npos) {
        return std::unexpected(std::string(ldns_get_errorstr_by_id(LDNS_STATUS_INVALID_STR)));
    }
    ldns_rdf* raw = nullptr;
    const ldns_status status = ldns_str2rdf_dname(&raw, text.c_str());
    QueryName name(raw);
    if (status != LDNS_STATUS_OK || !name) {
        const char* reason = ldns_get_errorstr_by_id(status);
        return std::unexpected(std::string(reason != nullptr ? reason : "invalid domain name"));
    }
    return name;
}

std::expected<std::vector<std::uint8_t>, std::string> build_dns_query(std::uint16_t id, const ldns_rdf* name,
    const RecordType& type, bool rd, bool dnssec)
{
    // The question takes its own copy of the name.
    LdnsPacket query(ldns_pkt_query_new(ldns_rdf_clone(name), static_cast<ldns_rr_type>(type.code), LDNS_RR_CLASS_IN,
        rd ? LDNS_RD : 0));
    if (!query) {
        return std::unexpected(std::string(ldns_get_errorstr_by_id(LDNS_STATUS_MEM_ERR)));
    }
    ldns_pkt_set_id(query.get(), id);
    ldns_pkt_set_ad(query.get(), dnssec);
    ldns_pkt_set_edns_udp_size(query.get(), kEdnsPayloadSize);
    ldns_pkt_set_edns_extended_rcode(query.get(), 0);
    ldns_pkt_set_edns_version(query.get(), 0);
    ldns_pkt_set_edns_do(query.get(), dnssec);
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    const ldns_status status = ldns_pkt2wire(&wire, query.get(), &size);
    if (status != LDNS_STATUS_OK || wire == nullptr) {
        std::free(wire);
        return std::unexpected(std::string(ldns_get_errorstr_by_id(status)));
    }
    std::vector<std::uint8_t> bytes(wire, wire + size);
    std::free(wire);
    return bytes;
}

std::string rcode_name(std::uint16_t code)
{
    switch (code) {
    case 0: return "NOERROR";
    case 1: return "FORMERR";
    case 2: return "SERVFAIL";
    case 3: return "NXDOMAIN";
    case 4: return "NOTIMP";
    case 5: return "REFUSED";
    default: return "RCODE" + std::to_string(code);
    }
}

std::vector<Rr> to_record_rows(const ldns_rr_list* records)
{
    std::vector<Rr> rows;
    if (records == nullptr) {
        return rows;
    }
    const std::size_t count = ldns_rr_list_rr_count(records);
    rows.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const ldns_rr* record = ldns_rr_list_rr(records, index);
        rows.push_back(Rr{
            .name = owned_text(ldns_rdf2str(ldns_rr_owner(record))),
            .record_type = owned_text(ldns_rr_type2str(ldns_rr_get_type(record))),
            .ttl = ldns_rr_ttl(record),
            .data = record_presentation_text(record),
        });
    }
    return rows;
}

std::expected<AnswerFields, std::string> parse_dns_response(std::span<const std::uint8_t> bytes, bool check_id,
    std::uint16_t expected_id)
{
    const auto read = read_dns_packet(bytes);
    if (!read) {
        return std::unexpected(read.error());
    }
    const LdnsPacket& answer = *read;
    if (!ldns_pkt_qr(answer.get())) {
        return std::unexpected(std::string("not a response"));
    }
    if (check_id && ldns_pkt_id(answer.get()) != expected_id) {
        return std::unexpected(std::string("id mismatch"));
    }
    AnswerFields fields;
    const bool has_edns = ldns_pkt_edns(answer.get());
    // The header holds the low four bits; an OPT record carries the upper eight.
    std::uint16_t code = static_cast<std::uint16_t>(ldns_pkt_get_rcode(answer.get()) & 0x0f);
    if (has_edns) {
        code = static_cast<std::uint16_t>(code | (ldns_pkt_edns_extended_rcode(answer.get()) << 4));
    }
    fields.rcode_code = code;
    fields.rcode = rcode_name(code);
    fields.flags = Flags{
        .qr = true,
        .aa = ldns_pkt_aa(answer.get()),
        .tc = ldns_pkt_tc(answer.get()),
        .rd = ldns_pkt_rd(answer.get()),
        .ra = ldns_pkt_ra(answer.get()),
        .ad = ldns_pkt_ad(answer.get()),
        .cd = ldns_pkt_cd(answer.get()),
    };
    fields.answers = to_record_rows(ldns_pkt_answer(answer.get()));
    fields.authority = to_record_rows(ldns_pkt_authority(answer.get()));
    fields.additional = to_record_rows(ldns_pkt_additional(answer.get()));
    if (has_edns) {
        fields.edns = EdnsInfo{ldns_pkt_edns_udp_size(answer.get()), ldns_pkt_edns_do(answer.get())};
    }
    fields.size_bytes = bytes.size();
    return fields;
}

std::string doh_url_for_server(std::string_view server)
{
    const std::string valid = utf8_lossy(server);
    const std::string_view text = trimmed(valid);
    if (text.starts_with("https://")) {
        return std::string(text);
    }
    if (const auto address = parse_ip(text); address && address->is_v6()) {
        return "https://[" + address_text(*address) + "]/dns-query";
    }
    return "https://" + std::string(text) + "/dns-query";
}

void put_length_prefix(std::vector<std::uint8_t>& buffer, std::size_t length)
{
    buffer.push_back(static_cast<std::uint8_t>((length >> 8) & 0xff));
    buffer.push_back(static_cast<std::uint8_t>(length & 0xff));
}

} // namespace vessa::dnsinspect
