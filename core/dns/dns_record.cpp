#include "core/dns/dns_record.hpp"

namespace vessa {

json::Json DnsRecord::to_json() const
{
    json::Json out = json::Json::object();
    out["recordType"] = record_type;
    out["value"] = value;
    out["ttlSecs"] = ttl_secs;
    return out;
}

json::Json DnsLookupResult::to_json() const
{
    json::Json out = json::Json::object();
    out["host"] = host;
    out["records"] = json::Json::array();
    for (const auto& record : records) {
        out["records"].push_back(record.to_json());
    }
    return out;
}

} // namespace vessa
