// Turning a DNS answer into the lookup tool's rows. The answer comes from the network, so this is
// written for any bytes: a message that does not parse gives no rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dns/ldns.hpp"

#include "core/dns/dns_record.hpp"

namespace vessa {

// The data of one resource record as text: an address for A and AAAA, an absolute name with its
// trailing dot for names, "preference exchange" for MX, the character strings of TXT decoded as
// UTF-8 (ill-formed bytes replaced) and joined without separator, and the presentation form of the
// fields, separated by blanks, for every other type.
std::string record_data_text(const ldns_rr* record);

// The record data in ldns's presentation form: each field as ldns writes it, separated by blanks
// (TXT strings keep their quotes).
std::string record_presentation_text(const ldns_rr* record);

// Every record of the answer section, in order, each labelled with its own type, so that the CNAME
// step in the answer to an A query shows as CNAME and not as an address.
std::vector<DnsRecord> answer_rows(const ldns_pkt* answer);

// The same from a wire-format message; none when it does not parse.
std::optional<std::vector<DnsRecord>> answer_rows_from_wire(std::span<const std::uint8_t> message);

} // namespace vessa
