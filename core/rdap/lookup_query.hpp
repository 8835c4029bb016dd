// Reading the registration lookup's input: what the user typed (a domain name, a web address, an
// IP address or an AS number) as one classified query, and the offline answer for it from the
// embedded AS table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/asndb/asn_database.hpp"
#include "core/common/address.hpp"

namespace vessa {

struct DomainQuery {
    // Lower case, international names in their ASCII form.
    std::string host;
    friend bool operator==(const DomainQuery&, const DomainQuery&) = default;
};

struct IpQuery {
    IpAddress address;
    friend bool operator==(const IpQuery&, const IpQuery&) = default;
};

struct AsnQuery {
    std::uint32_t asn = 0;
    friend bool operator==(const AsnQuery&, const AsnQuery&) = default;
};

struct InvalidQuery {
    friend bool operator==(const InvalidQuery&, const InvalidQuery&) = default;
};

using LookupQuery = std::variant<InvalidQuery, DomainQuery, IpQuery, AsnQuery>;

// Never fails: text it cannot read is InvalidQuery.
LookupQuery parse_lookup_query(std::string_view text);

// "domain", "ip" or "asn"; empty for an invalid query.
std::string_view lookup_query_kind(const LookupQuery& query);

// The AS table's answer for an IP query; nothing for the other kinds.
std::optional<NetInfo> offline_lookup(const LookupQuery& query);

} // namespace vessa
