#include "core/rdap/rdap_report.hpp"

#include <gtest/gtest.h>

#include "core/rdap/lookup_query.hpp"
#include "core/rdap/rdap_lookup.hpp"

namespace vessa {
namespace {

RdapReport filled(const char* kind, const char* answer)
{
    RdapReport report;
    report.kind = kind;
    fill_rdap_fields(report, json::Json::parse(answer));
    return report;
}

TEST(RdapRegistryTest, HostsMatchTheirRegistryOnLabelBoundaries)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"rdap.db.ripe.net", "ripe"},
        {"RDAP.ARIN.NET", "arin"},
        {"rdap.apnic.net", "apnic"},
        {"rdap.lacnic.net", "lacnic"},
        {"rdap.afrinic.net", "afrinic"},
        {"ripe.net", "ripe"},
        {"notripe.net", std::nullopt},
        {"xarin.net", std::nullopt},
        {"ripe.net.example.com", std::nullopt},
        {"rdap.org", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [host, registry] : cases) {
        EXPECT_EQ(registry_of_host(host), registry) << host;
    }
}

TEST(RdapRegistryTest, RetryAfterSecondsOnly)
{
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"120", 120},
        {" 120 ", 120},
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, seconds] : cases) {
        EXPECT_EQ(retry_after_seconds(value), seconds) << value;
    }
}

TEST(RdapFieldsTest, DomainAnswer)
{
    const auto report = filled("domain", R"({
        "objectClassName": "domain", "handle": "2336799_DOMAIN_COM-VRSN", "ldhName": "EXAMPLE.COM",
        "unicodeName": "example.com", "status": ["client delete prohibited", 7, "client transfer prohibited"],
        "events": [{"eventAction": "registration", "eventDate": "1995-08-14T04:00:00Z"},
                   {"eventAction": "expiration", "eventDate": "2026-08-13T04:00:00Z"},
                   {"eventAction": "last changed", "eventDate": "2026-01-16T18:26:50Z"},
                   {"eventAction": "registration", "eventDate": "2001-01-01T00:00:00Z"}],
        "entities": [{"roles": ["registrar"], "vcardArray": ["vcard", [["version", {}, "text", "4.0"],
                        ["fn", {}, "text", ""], ["org", {}, "text", "RESERVED-Internet Assigned Numbers Authority"]]],
                      "entities": [{"roles": ["abuse"], "vcardArray": ["vcard", [["email", {}, "text", "abuse@example.net"]]]}]}],
        "nameservers": [{"ldhName": "A.IANA-SERVERS.NET"}, {"unicodeName": "b"}, {"ldhName": "B.IANA-SERVERS.NET"}],
        "secureDNS": {"delegationSigned": true}
    })");
    EXPECT_EQ(report.name, "EXAMPLE.COM");
    EXPECT_EQ(report.handle, "2336799_DOMAIN_COM-VRSN");
    EXPECT_EQ(report.status, (std::vector<std::string>{"client delete prohibited", "client transfer prohibited"}));
    EXPECT_EQ(report.created, "1995-08-14T04:00:00Z");
    EXPECT_EQ(report.updated, "2026-01-16T18:26:50Z");
    EXPECT_EQ(report.expires, "2026-08-13T04:00:00Z");
    // An empty "fn" falls back to "org".
    EXPECT_EQ(report.registrar, "RESERVED-Internet Assigned Numbers Authority");
    // The abuse contact nested inside the registrar is found.
    EXPECT_EQ(report.abuse_email, "abuse@example.net");
    EXPECT_EQ(report.nameservers, (std::vector<std::string>{"a.iana-servers.net", "b.iana-servers.net"}));
    EXPECT_EQ(report.dnssec, true);
    EXPECT_EQ(report.country, std::nullopt);
    EXPECT_TRUE(report.cidrs.empty());
}

TEST(RdapFieldsTest, IpAndAsnAnswers)
{
    const auto ip = filled("ip", R"({
        "handle": "NET-192-0-2-0-1", "name": "TEST-NET-1", "country": "ZZ", "type": "ALLOCATED PA",
        "startAddress": "192.0.2.0", "endAddress": "192.0.2.255",
        "cidr0_cidrs": [{"v4prefix": "192.0.2.0", "length": 24}, {"v6prefix": "2001:db8::", "length": 32},
                        {"v4prefix": "198.51.100.0"}, {"length": 8}, {"v4prefix": "203.0.113.0", "length": -1}],
        "entities": [{"roles": ["technical"], "vcardArray": ["vcard", [["fn", {}, "text", "Tech Team"]]]},
                     {"roles": ["registrant"], "vcardArray": ["vcard", [["fn", {}, "text", ["Holder Ltd", "x"]]]]},
                     {"roles": ["abuse"], "vcardArray": ["vcard", [["email", {}, "text"]]]}]
    })");
    EXPECT_EQ(ip.name, "TEST-NET-1");
    EXPECT_EQ(ip.country, "ZZ");
    EXPECT_EQ(ip.ip_type, "ALLOCATED PA");
    EXPECT_EQ(ip.range_start, "192.0.2.0");
    EXPECT_EQ(ip.range_end, "192.0.2.255");
    EXPECT_EQ(ip.cidrs, (std::vector<std::string>{"192.0.2.0/24", "2001:db8::/32"}));
    // The registrant comes first among the holder roles, whatever the entity order.
    EXPECT_EQ(ip.org, "Holder Ltd");
    // A property with three elements has no value.
    EXPECT_EQ(ip.abuse_email, std::nullopt);
    EXPECT_EQ(ip.expires, std::nullopt);

    const auto asn = filled("asn", R"({"handle": "AS64496", "name": "EXAMPLE-AS", "startAutnum": 64496,
        "endAutnum": 64511, "country": 5, "entities": [{"roles": ["administrative"], "vcardArray": ["vcard",
        [["fn", {}, "text", ""], ["org", {}, "text", "Example Org"]]]}]})");
    EXPECT_EQ(asn.asn_start, 64496u);
    EXPECT_EQ(asn.asn_end, 64511u);
    EXPECT_EQ(asn.country, std::nullopt);
    EXPECT_EQ(asn.org, "Example Org");
    EXPECT_TRUE(asn.cidrs.empty());
}

TEST(RdapFieldsTest, AnythingButAnObjectFillsNothing)
{
    for (const char* answer : {"[]", "\"text\"", "null", "42"}) {
        const auto report = filled("ip", answer);
        EXPECT_EQ(json::compact(report.to_json()), json::compact(RdapReport{.kind = "ip"}.to_json())) << answer;
    }
}

TEST(RdapFieldsTest, DeeplyNestedEntitiesAreNotSearchedToTheBottom)
{
    // An answer nesting entities far deeper than any registry: the search stops, the program stays up.
    std::string nested;
    for (int i = 0; i < 20'000; ++i) {
        nested += R"({"entities": [)";
    }
    nested += R"({"roles": ["abuse"], "vcardArray": ["vcard", [["email", {}, "text", "deep@example.net"]]]})";
    for (int i = 0; i < 20'000; ++i) {
        nested += "]}";
    }
    const auto answer = json::Json::parse(nested);
    EXPECT_EQ(find_entity(answer, "abuse"), nullptr);

    std::string shallow = R"({"roles": ["abuse"], "vcardArray": ["vcard", [["email", {}, "text", "near@example.net"]]]})";
    for (int i = 0; i < 3; ++i) {
        shallow = R"({"roles": ["other"], "entities": [)" + shallow + "]}";
    }
    const auto report = filled("asn", (R"({"entities": [)" + shallow + "]}").c_str());
    EXPECT_EQ(report.abuse_email, "near@example.net");
}

TEST(RdapReportTest, JsonKeysInOrder)
{
    RdapReport report;
    report.kind = "ip";
    report.query = "192.0.2.1";
    report.error = "rate_limited";
    report.http_status = 429;
    report.retry_after_s = 120;
    report.offline = NetInfo{64496, "ZZ", "EXAMPLE"};
    EXPECT_EQ(json::compact(report.to_json()),
              R"({"kind":"ip","query":"192.0.2.1","error":"rate_limited","httpStatus":429,"retryAfterS":120,)"
              R"("source":null,"registry":null,"name":null,"handle":null,"country":null,"registrar":null,)"
              R"("created":null,"updated":null,"expires":null,"status":[],"nameservers":[],"dnssec":null,)"
              R"("rangeStart":null,"rangeEnd":null,"cidrs":[],"ipType":null,"org":null,"asnStart":null,)"
              R"("asnEnd":null,"abuseEmail":null,"offline":{"asn":64496,"country":"ZZ","name":"EXAMPLE"}})");
}

TEST(RdapLookupTest, PathsAndInputThatNeverLeavesTheMachine)
{
    EXPECT_EQ(rdap_path(parse_lookup_query("https://Example.COM/path?q=1#x")), "domain/example.com");
    EXPECT_EQ(rdap_path(parse_lookup_query("[2001:db8:0::1]")), "ip/2001:db8::1");
    EXPECT_EQ(rdap_path(parse_lookup_query("ASN 13335")), "autnum/13335");

    // A bootstrap address nothing could reach: invalid input must not try it.
    for (const char* input : {"  localhost ", "example.com:443", "13335", ""}) {
        const auto report = rdap_lookup(input, "https://0.0.0.0:1");
        EXPECT_EQ(report.kind, "") << input;
        EXPECT_EQ(report.error, "bad_input") << input;
        EXPECT_EQ(report.http_status, std::nullopt) << input;
    }
    EXPECT_EQ(rdap_lookup("  localhost ", "https://0.0.0.0:1").query, "localhost");
}

} // namespace
} // namespace vessa
