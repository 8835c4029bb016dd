#include "core/dns/answer_records.hpp"
#include "core/dns/lookup_dns_records.hpp"

#include <gtest/gtest.h>

#include "tests/support/dns_messages.hpp"


namespace vessa {
namespace {

using test::answer_wire;

TEST(AnswerRecordsTest, RecordDataAsText)
{
    struct Case {
        const char* record;
        const char* value;
        const char* type;
    };
    const Case cases[] = {
        {"www.lab.test. 300 IN A 198.51.100.10", "198.51.100.10", "A"},
        {"www.lab.test. 300 IN AAAA 2001:db8::10", "2001:db8::10", "AAAA"},
        {"www.lab.test. 300 IN CNAME web.lab.test.", "web.lab.test.", "CNAME"},
        {"lab.test. 300 IN NS ns1.lab.test.", "ns1.lab.test.", "NS"},
        {"10.100.51.198.in-addr.arpa. 300 IN PTR www.lab.test.", "www.lab.test.", "PTR"},
        {"lab.test. 300 IN MX 10 mail.lab.test.", "10 mail.lab.test.", "MX"},
        {R"(lab.test. 300 IN TXT "v=spf1 " "-all")", "v=spf1 -all", "TXT"},
        {R"(lab.test. 300 IN TXT "caf\195\169")", "café", "TXT"},
        {R"(lab.test. 300 IN TXT "bad\255byte")", "bad\uFFFDbyte", "TXT"},
        {R"(lab.test. 300 IN TXT "")", "", "TXT"},
        // Other types in an answer keep their presentation form.
        {"_sip._tcp.lab.test. 300 IN SRV 10 60 5060 sip.lab.test.", "10 60 5060 sip.lab.test.", "SRV"},
        {R"(lab.test. 300 IN CAA 0 issue "ca.lab.test")", "0 issue \"ca.lab.test\"", "CAA"},
        {"lab.test. 300 IN TYPE65400 \\# 3 abcdef", "\\# 3 abcdef", "TYPE65400"},
    };
    for (const auto& c : cases) {
        const auto rows = answer_rows_from_wire(answer_wire({c.record}));
        ASSERT_TRUE(rows) << c.record;
        ASSERT_EQ(rows->size(), 1U) << c.record;
        EXPECT_EQ((*rows)[0].value, c.value) << c.record;
        EXPECT_EQ((*rows)[0].record_type, c.type) << c.record;
        EXPECT_EQ((*rows)[0].ttl_secs, 300U);
    }
}

TEST(AnswerRecordsTest, EveryAnswerRecordInOrderUnderItsOwnType)
{
    const auto rows = answer_rows_from_wire(
        answer_wire({"www.lab.test. 60 IN CNAME web.lab.test.", "web.lab.test. 4294967295 IN A 198.51.100.11"}));
    ASSERT_TRUE(rows);
    const std::vector<DnsRecord> expected = {{"CNAME", "web.lab.test.", 60}, {"A", "198.51.100.11", 4294967295U}};
    EXPECT_EQ(*rows, expected);
}

TEST(AnswerRecordsTest, MessagesThatDoNotParseGiveNothing)
{
    auto wire = answer_wire({"www.lab.test. 60 IN A 198.51.100.11"});
    EXPECT_FALSE(answer_rows_from_wire(std::span(wire.data(), wire.size() - 3)));
    EXPECT_FALSE(answer_rows_from_wire({}));
    const std::vector<std::uint8_t> header_only(12, 0);
    EXPECT_EQ(answer_rows_from_wire(header_only)->size(), 0U);
}

TEST(LookupPlanTest, NamesAndAddresses)
{
    auto name = plan_lookup("example.com");
    EXPECT_EQ(name.name, "example.com");
    std::vector<std::string_view> labels;
    for (const auto& type : name.types) {
        labels.push_back(type.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string_view>{"A", "AAAA", "CNAME", "MX", "TXT", "NS"}));

    auto v4 = plan_lookup("8.8.8.8");
    EXPECT_EQ(v4.name, "8.8.8.8.in-addr.arpa");
    ASSERT_EQ(v4.types.size(), 1U);
    EXPECT_EQ(v4.types[0].label, "PTR");
    EXPECT_EQ(plan_lookup("192.0.2.1").name, "1.2.0.192.in-addr.arpa");
    EXPECT_EQ(plan_lookup("2001:db8::1").name,
        "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa");
}

TEST(DnsRecordTest, JsonKeys)
{
    DnsLookupResult result{"lab.test", {{"MX", "10 mail.lab.test.", 300}}};
    EXPECT_EQ(result.to_json().dump(),
        R"({"host":"lab.test","records":[{"recordType":"MX","value":"10 mail.lab.test.","ttlSecs":300}]})");
}

} // namespace
} // namespace vessa
