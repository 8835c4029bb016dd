// Between the inspector's request and the DNS wire format: which record types may be asked, how
// the query name is written, the query message itself, the reading of an answer into result
// rows, and where DNS over HTTPS goes. ldns encodes and decodes the messages.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/address.hpp"
#include "core/dns/ldns.hpp"
#include "core/dnsinspect/inspect_records.hpp"

namespace vessa::dnsinspect {

struct RecordType {
    std::string_view mnemonic;
    std::uint16_t code = 0;
    friend bool operator==(const RecordType&, const RecordType&) = default;
};

// The accepted record type for a mnemonic (white space around it and any letter case allowed);
// none for everything else, including ANY, AXFR, IXFR, OPT and numeric forms.
std::optional<RecordType> record_type_from_name(std::string_view text);

// The text to ask for: trimmed, the reverse name of an address for PTR, with a final dot.
std::string query_name_for(std::string_view name, const RecordType& type);

struct RdfDeleter {
    void operator()(ldns_rdf* rdf) const { ldns_rdf_deep_free(rdf); }
};
using QueryName = std::unique_ptr<ldns_rdf, RdfDeleter>;

// The query name as a DNS name, or ldns's reason for refusing it.
std::expected<QueryName, std::string> parse_query_name(const std::string& text);

// One question with an OPT record (payload size 1232, DO = dnssec); AD is set with dnssec.
std::expected<std::vector<std::uint8_t>, std::string> build_dns_query(std::uint16_t id, const ldns_rdf* name,
    const RecordType& type, bool rd, bool dnssec);

// "NOERROR" ... "REFUSED", else "RCODE" and the number.
std::string rcode_name(std::uint16_t code);

// Decodes an answer. Rejected with ldns's text when it does not decode, "not a response" without
// QR, "id mismatch" when `check_id` and the id differs. The response code joins the header's four
// bits with the OPT record's upper eight, so extended codes (BADVERS, BADCOOKIE) keep their value.
std::expected<AnswerFields, std::string> parse_dns_response(std::span<const std::uint8_t> bytes, bool check_id,
    std::uint16_t expected_id);

// One row per record of a section, in order (the OPT pseudo-record never reaches a section).
std::vector<Rr> to_record_rows(const ldns_rr_list* records);

// "https://..." unchanged; an IPv6 address in brackets; anything else between "https://" and
// "/dns-query".
std::string doh_url_for_server(std::string_view server);

// Appends `length` as two bytes, most significant first.
void put_length_prefix(std::vector<std::uint8_t>& buffer, std::size_t length);

// The server text as an address: trimmed, brackets at either end removed.
std::optional<IpAddress> server_address(std::string_view server);

} // namespace vessa::dnsinspect
