#include "core/dnsintercept/check_dns_interception.hpp"
#include "core/dnsintercept/resolver_identity.hpp"

#include <gtest/gtest.h>

#include "tests/support/dns_messages.hpp"

namespace vessa::dnsintercept {
namespace {

Packet packet_with(const std::vector<std::string>& records, std::uint8_t rcode = 0)
{
    auto made = test::answer_packet(records);
    ldns_pkt_set_rcode(made.get(), rcode);
    return Packet(made.release());
}

TEST(OperatorTest, KnownAddresses)
{
    const std::pair<const char*, std::optional<Operator>> cases[] = {
        {"1.1.1.1", Operator::cloudflare}, {"2606:4700:4700:0::1001", Operator::cloudflare},
        {"149.112.112.112", Operator::quad9}, {"2620:fe::fe", Operator::quad9}, {"2620:fe::9", std::nullopt},
        {"208.67.220.220", Operator::opendns}, {"8.8.4.4", Operator::google},
        {"2001:4860:4860::8844", Operator::google}, {"192.168.1.1", std::nullopt}, {"::ffff:8.8.8.8", std::nullopt},
    };
    for (const auto& [address, owner] : cases) {
        EXPECT_EQ(operator_of(*parse_ip(address)), owner) << address;
    }
    EXPECT_TRUE(is_google_dns_address(*parse_ip("8.8.8.8")));
    EXPECT_FALSE(is_google_dns_address(*parse_ip("1.1.1.1")));
}

TEST(GenuineTextTest, OperatorTests)
{
    const std::vector<std::string> ranges = {"74.125.16.0/24", "2404:6800:4000::/48", "garbage", "1.2.3.4/33",
        "10.0.0.0/x", "0.0.0.0/0"};
    const std::vector<std::string> v6_only = {"2404:6800:4000::/48"};
    struct Case {
        Operator owner;
        const char* text;
        bool genuine;
        const std::vector<std::string>* ranges;
    };
    const Case cases[] = {
        {Operator::cloudflare, "fra", true, &ranges},
        {Operator::cloudflare, "fra12345", true, &ranges},
        {Operator::cloudflare, "FRA", false, &ranges},
        {Operator::cloudflare, "fra123456", false, &ranges},
        {Operator::cloudflare, "fr", false, &ranges},
        {Operator::cloudflare, "fra1a", false, &ranges},
        {Operator::cloudflare, "fr4", false, &ranges},
        {Operator::quad9, "res100.fra.rrdns.pch.net", true, &ranges},
        {Operator::quad9, "res100", false, &ranges},
        {Operator::quad9, "dns.res", false, &ranges},
        {Operator::opendns, "server m84.fra", true, &ranges},
        {Operator::opendns, "server", false, &ranges},
        {Operator::opendns, "flags 20 0 70 180", false, &ranges},
        {Operator::google, "74.125.16.77", true, &ranges},
        {Operator::google, "74.125.16.77", false, &v6_only},
        {Operator::google, "2404:6800:4000::5", true, &v6_only},
        {Operator::google, " 2404:6800:4000::5", false, &v6_only},
        {Operator::google, "2404:6801::5", false, &v6_only},
        {Operator::google, "203.0.113.1", true, &ranges}, // 0.0.0.0/0 covers every IPv4 address
        {Operator::google, "not an address", false, &ranges},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_genuine_text(c.owner, c.text, *c.ranges), c.genuine) << c.text;
    }
    EXPECT_TRUE(in_google_ranges("74.125.16.77", {"74.125.16.0/24"}));
    EXPECT_FALSE(in_google_ranges("74.125.17.77", {"74.125.16.0/24", "1.2.3.4/33", "74.125.0.0/"}));
}

TEST(TxtAnswerTextsTest, TextsPerRecord)
{
    const auto packet = packet_with({R"(a. CH TXT "fra" "12")", "a. IN A 192.0.2.1", R"(a. IN TXT "caf\195\169" "\255")",
        R"(b. IN TXT "")"});
    EXPECT_EQ(txt_answer_texts(packet.get()), (std::vector<std::string>{"fra12", "café\uFFFD", ""}));
}

TEST(ResponseCodeTest, MnemonicsAndExtendedBits)
{
    const std::pair<std::uint16_t, const char*> cases[] = {{0, "NoError"}, {3, "NXDomain"}, {5, "Refused"},
        {10, "NotZone"}, {11, "Unknown(11)"}, {16, "BADVERS"}, {23, "BADCOOKIE"}, {24, "Unknown(24)"}};
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(response_code_mnemonic(code), name);
    }
    auto packet = packet_with({}, 7);
    ldns_pkt_set_edns_udp_size(packet.get(), 1232);
    ldns_pkt_set_edns_extended_rcode(packet.get(), 1);
    EXPECT_EQ(response_code(packet.get()), 23);
}

TEST(RangeTokensTest, SplitsAtQuotesAndWhiteSpace)
{
    EXPECT_EQ(range_tokens({R"("v=spf1 ip4:8.8.4.0/24 ip6:2001:4860::/32" "74.125.16.0/24 tpe")", "no ranges here",
                  "1.2.3.0/24\t5.6.0.0/16"}),
        (std::vector<std::string>{"ip4:8.8.4.0/24", "ip6:2001:4860::/32", "74.125.16.0/24", "1.2.3.0/24", "5.6.0.0/16"}));
}

TEST(InterceptionRecordsTest, VerdictAndJson)
{
    const resolvers::DnsServer router{"Router", *parse_ip("192.168.1.1"), resolvers::DnsServerKind::router};
    ServerIdentity unknown{router, IdentityKind::unknown, std::nullopt, Egress{*parse_ip("203.0.113.9")}};
    ServerIdentity impostor{router, IdentityKind::impostor, "Refused, no text", std::nullopt};
    ServerIdentity quiet{router, IdentityKind::no_answer, std::nullopt, std::nullopt};
    EXPECT_EQ(interception_verdict({unknown, quiet}, false), InterceptVerdict::clean);
    EXPECT_EQ(interception_verdict({unknown, quiet}, true), InterceptVerdict::catch_all);
    EXPECT_EQ(interception_verdict({unknown, impostor}, true), InterceptVerdict::redirected);
    EXPECT_EQ(interception_verdict({}, false), InterceptVerdict::clean);

    InterceptionReport report{true, {unknown}, InterceptVerdict::catch_all, std::nullopt};
    json::Json out;
    to_json(out, report);
    EXPECT_EQ(json::compact(out),
        R"({"unroutedAnswered":true,"servers":[{"server":{"name":"Router","address":"192.168.1.1","kind":"router"},)"
        R"("identity":"unknown","detail":null,"egress":{"ip":"203.0.113.9","asn":null,"network":null,"country":null}}],)"
        R"("verdict":"catch_all","interceptor":null})");
}

} // namespace
} // namespace vessa::dnsintercept
