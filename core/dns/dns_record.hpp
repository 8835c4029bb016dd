// The DNS lookup tool's result: every answer record of a fixed set of queries, as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace vessa {

struct DnsRecord {
    std::string record_type; // the record's own type ("A", "CNAME", "MX", "PTR" ...)
    std::string value;       // the record data in presentation form
    std::uint32_t ttl_secs = 0;

    // {"recordType", "value", "ttlSecs"} in that order.
    json::Json to_json() const;
    friend bool operator==(const DnsRecord&, const DnsRecord&) = default;
};

struct DnsLookupResult {
    std::string host;
    std::vector<DnsRecord> records;

    // {"host", "records"} in that order.
    json::Json to_json() const;
    friend bool operator==(const DnsLookupResult&, const DnsLookupResult&) = default;
};

} // namespace vessa
