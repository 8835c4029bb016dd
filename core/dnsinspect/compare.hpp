// The resolver comparison: the same question to up to six resolvers at once, the answers grouped
// by content and, when they differ, a verdict on whose networks the addresses belong to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/asndb/asn_database.hpp"
#include "core/common/address.hpp"
#include "core/dnsinspect/inspect_records.hpp"

namespace vessa::dnsinspect {

inline constexpr std::size_t kMaxComparedQueries = 6;

struct AnswerIp {
    IpAddress ip;
    std::string kind;
    std::optional<std::uint32_t> asn;
    std::optional<std::string> as_name;
    std::optional<std::string> country;
};

struct Analysis {
    std::string verdict; // "bogon", "unknown", "same_org", "different_org"
    std::optional<std::string> org;
    std::optional<std::string> bogon_ip;
};

struct Comparison {
    std::vector<InspectResult> results;
    std::vector<std::vector<std::uint32_t>> groups;
    std::vector<std::uint32_t> failed;
    std::vector<AnswerIp> ips;
    std::optional<Analysis> analysis;
};

void to_json(json::Json& out, const AnswerIp& ip);
void to_json(json::Json& out, const Analysis& analysis);
void to_json(json::Json& out, const Comparison& comparison);

// The rcode, "|", then the sorted distinct lines "TYPE data-in-lower-case" of the answer rows.
std::string answer_signature(const InspectResult& result);

// The AS name trimmed, cut before its first character that is not a letter, in lower case.
std::string org_key(std::string_view as_name);

// Groups, failures, addresses and the verdict of finished inspections; `lookup` names the owner
// of a public address.
using OwnerLookup = std::optional<NetInfo> (*)(const IpAddress&);
Comparison compare_results(std::vector<InspectResult> results, OwnerLookup lookup = &asn_lookup);

// The command tool_dns_compare: the first six queries run together.
boost::asio::awaitable<Comparison> tool_dns_compare(std::vector<InspectQuery> queries);

} // namespace vessa::dnsinspect
