// The online registration lookup's record: what an RDAP server said about a domain, an address
// block or an AS number, read from its JSON answer (RFC 9083) into plain fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/asndb/asn_database.hpp"
#include "core/json/json.hpp"

namespace vessa {

// JSON keys in declared order; optional fields are written as null, lists always.
struct RdapReport {
    std::string kind;  // "domain", "ip", "asn"; empty when the input was not understood
    std::string query; // the input, trimmed
    // "bad_input", "not_found", "http_error", "rate_limited", "timeout", "network", "bad_response"
    std::optional<std::string> error;
    std::optional<std::uint16_t> http_status;
    std::optional<std::uint64_t> retry_after_s;
    std::optional<std::string> source;   // host of the server that gave the final answer
    std::optional<std::string> registry; // "arin", "ripe", "apnic", "lacnic", "afrinic"
    std::optional<std::string> name;
    std::optional<std::string> handle;
    std::optional<std::string> country;
    std::optional<std::string> registrar;
    std::optional<std::string> created;
    std::optional<std::string> updated;
    std::optional<std::string> expires;
    std::vector<std::string> status;
    std::vector<std::string> nameservers;
    std::optional<bool> dnssec;
    std::optional<std::string> range_start;
    std::optional<std::string> range_end;
    std::vector<std::string> cidrs;
    std::optional<std::string> ip_type;
    std::optional<std::string> org;
    std::optional<std::uint64_t> asn_start;
    std::optional<std::uint64_t> asn_end;
    std::optional<std::string> abuse_email;
    std::optional<NetInfo> offline;

    json::Json to_json() const;
};

// The regional registry whose own domain `host` is, or lies under (label by label, ASCII case
// ignored): "rdap.db.ripe.net" is RIPE's, "notripe.net" is nobody's.
std::optional<std::string> registry_of_host(std::string_view host);

// A Retry-After value in whole seconds; none for the date form or anything else.
std::optional<std::uint64_t> retry_after_seconds(std::string_view value);

// Fills the report's data fields from an answer's top-level value for a query of `kind`. Members
// that are missing or of another type leave their fields as they were; a value that is not an
// object fills nothing.
void fill_rdap_fields(RdapReport& report, const json::Json& answer);

// The entity with `role` in the answer's "entities", searched depth first. Nesting deeper than a
// registry would ever send is not searched, so a hostile answer cannot exhaust the stack.
const json::Json* find_entity(const json::Json& holder, std::string_view role);

// A vCard property's text value ("fn", "org", "email") of an entity; none when absent or empty.
std::optional<std::string> vcard_text(const json::Json& entity, std::string_view property);

} // namespace vessa
