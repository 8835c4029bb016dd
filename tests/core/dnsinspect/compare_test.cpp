#include "core/dnsinspect/compare.hpp"

#include <gtest/gtest.h>

namespace vessa::dnsinspect {
namespace {

using json::Json;

InspectResult answered(std::string rcode, std::vector<std::pair<std::string, std::string>> rows, std::uint32_t ttl = 60)
{
    InspectResult result;
    result.rcode = std::move(rcode);
    for (auto& [type, data] : rows) {
        result.answers.push_back(Rr{"name.test.", std::move(type), ttl, std::move(data)});
    }
    return result;
}

InspectResult failed()
{
    InspectResult result;
    result.error = "timeout";
    return result;
}

// A tiny owner table for the lab's documentation addresses and a few public ones.
std::optional<NetInfo> owners(const IpAddress& address)
{
    const std::string text = address.to_string();
    if (text == "93.184.216.34" || text == "93.184.216.35") return NetInfo{15133, "US", "EDGECAST"};
    if (text == "23.1.1.1") return NetInfo{20940, "NL", "AKAMAI-ASN1"};
    if (text == "23.2.2.2") return NetInfo{16625, "US", "AKAMAI-AS"};
    if (text == "31.1.1.1") return NetInfo{100, "DE", "AB-NET"};
    if (text == "31.2.2.2") return NetInfo{200, "DE", "AB-OTHER"};
    if (text == "142.250.1.1") return NetInfo{15169, "US", "GOOGLE"};
    if (text == "1.2.3.4") return NetInfo{7, "SE", " 3com"};
    if (text == "1.2.3.5") return NetInfo{7, "SE", " 3com"};
    return std::nullopt;
}

TEST(AnswerSignatureTest, OrderTtlAndCaseDoNotCount)
{
    const auto a = answered("NOERROR", {{"A", "192.0.2.1"}, {"CNAME", "Edge.Example."}, {"A", "192.0.2.1"}}, 60);
    const auto b = answered("NOERROR", {{"CNAME", "edge.example."}, {"A", "192.0.2.1"}}, 3600);
    EXPECT_EQ(answer_signature(a), answer_signature(b));
    EXPECT_EQ(answer_signature(a), "NOERROR|A 192.0.2.1\nCNAME edge.example.");
    EXPECT_EQ(answer_signature(answered("NXDOMAIN", {})), "NXDOMAIN|");
    EXPECT_EQ(answer_signature(InspectResult{}), "|");
}

TEST(OrgKeyTest, Cases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"AKAMAI-ASN1", "akamai"}, {"  Google LLC", "google"}, {"3COM", ""}, {"", ""}, {"ÉCOLE-NET", "école"},
        {"OVH", "ovh"}, {"AB-NET", "ab"},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(org_key(name), key) << name;
    }
}

TEST(CompareResultsTest, GroupsFailuresAddressesAndVerdicts)
{
    struct Case {
        const char* what;
        std::vector<InspectResult> results;
        std::vector<std::vector<std::uint32_t>> groups;
        std::vector<std::uint32_t> failed;
        std::optional<std::string> verdict;
        std::optional<std::string> org;
        std::optional<std::string> bogon;
    };
    const std::vector<Case> cases = {
        {"no queries", {}, {}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"same answers in another order, TTL and case",
            {answered("NOERROR", {{"A", "93.184.216.34"}, {"A", "93.184.216.35"}}, 5),
                answered("NOERROR", {{"A", "93.184.216.35"}, {"A", "93.184.216.34"}}, 500)},
            {{0, 1}}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"NXDOMAIN against an empty NOERROR has no address",
            {answered("NXDOMAIN", {}), answered("NOERROR", {})}, {{0}, {1}}, {}, std::nullopt, std::nullopt,
            std::nullopt},
        {"a private address is a bogon",
            {answered("NOERROR", {{"A", "93.184.216.34"}}), answered("NOERROR", {{"A", "10.0.0.1"}})}, {{0}, {1}}, {},
            "bogon", std::nullopt, "10.0.0.1"},
        {"two addresses of one AS",
            {answered("NOERROR", {{"A", "93.184.216.34"}}), answered("NOERROR", {{"A", "93.184.216.35"}})},
            {{0}, {1}}, {}, "same_org", "Edgecast", std::nullopt},
        {"different AS numbers, same first word",
            {answered("NOERROR", {{"A", "23.1.1.1"}}), answered("NOERROR", {{"A", "23.2.2.2"}})}, {{0}, {1}}, {},
            "same_org", "Akamai", std::nullopt},
        {"a common first word of two letters is not enough",
            {answered("NOERROR", {{"A", "31.1.1.1"}}), answered("NOERROR", {{"A", "31.2.2.2"}})}, {{0}, {1}}, {},
            "different_org", std::nullopt, std::nullopt},
        {"different organisations",
            {answered("NOERROR", {{"A", "142.250.1.1"}}), answered("NOERROR", {{"A", "93.184.216.34"}})},
            {{0}, {1}}, {}, "different_org", std::nullopt, std::nullopt},
        {"an owner the table does not know",
            {answered("NOERROR", {{"A", "142.250.1.1"}}), answered("NOERROR", {{"AAAA", "2a00:1450::1"}})},
            {{0}, {1}}, {}, "unknown", std::nullopt, std::nullopt},
        {"an AS name starting with a digit: its trimmed name",
            {answered("NOERROR", {{"A", "1.2.3.4"}}), answered("NOERROR", {{"A", "1.2.3.5"}})}, {{0}, {1}}, {},
            "same_org", "3com", std::nullopt},
        {"a failure joins no group and does not stop a verdict",
            {failed(), answered("NOERROR", {{"A", "142.250.1.1"}}), failed(),
                answered("NOERROR", {{"A", "127.0.0.1"}}), answered("NOERROR", {{"A", "142.250.1.1"}})},
            {{1, 4}, {3}}, {0, 2}, "bogon", std::nullopt, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        const auto comparison = compare_results(c.results, &owners);
        EXPECT_EQ(comparison.results.size(), c.results.size()) << c.what;
        EXPECT_EQ(comparison.groups, c.groups) << c.what;
        EXPECT_EQ(comparison.failed, c.failed) << c.what;
        ASSERT_EQ(comparison.analysis.has_value(), c.verdict.has_value()) << c.what;
        if (comparison.analysis) {
            EXPECT_EQ(comparison.analysis->verdict, *c.verdict) << c.what;
            EXPECT_EQ(comparison.analysis->org, c.org) << c.what;
            EXPECT_EQ(comparison.analysis->bogon_ip, c.bogon) << c.what;
        }
    }
}

TEST(CompareResultsTest, AddressListAndJson)
{
    const auto comparison = compare_results({answered("NOERROR", {{"CNAME", "x.test."}, {"A", " 142.250.1.1 "},
                                                 {"A", "not an address"}}),
                                                answered("NOERROR", {{"AAAA", "2001:DB8::1"}, {"A", "142.250.1.1"},
                                                                        {"TXT", "\"10.0.0.1\""}})},
        &owners);
    Json out;
    to_json(out, comparison);
    EXPECT_EQ(json::compact(out["ips"]),
        R"([{"ip":"142.250.1.1","kind":"public","asn":15169,"asName":"GOOGLE","country":"US"},)"
        R"({"ip":"2001:db8::1","kind":"documentation","asn":null,"asName":null,"country":null}])");
    EXPECT_EQ(json::compact(out["analysis"]), R"({"verdict":"bogon","org":null,"bogonIp":"2001:db8::1"})");
    std::vector<std::string> keys;
    for (const auto& [key, value] : out.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"results", "groups", "failed", "ips", "analysis"}));
    EXPECT_EQ(json::compact(out["groups"]), "[[0],[1]]");
}

} // namespace
} // namespace vessa::dnsinspect
