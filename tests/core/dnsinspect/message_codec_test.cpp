#include "core/dnsinspect/message_codec.hpp"

#include <gtest/gtest.h>

#include "tests/support/dns_messages.hpp"

namespace vessa::dnsinspect {
namespace {

using Packet = test::DnsPacket;
using test::wire_of;

Packet answer_packet(std::uint16_t id, const std::vector<std::pair<ldns_pkt_section, std::string>>& records = {})
{
    return test::response_packet(id, records);
}

TEST(RecordTypeFromNameTest, AcceptedAndRefusedTexts)
{
    struct Case {
        const char* text;
        std::optional<std::uint16_t> code;
    };
    const Case cases[] = {
        {"mx", 15}, {" Mx ", 15}, {"MX", 15}, {"aaaa", 28}, {"\taaaa\u00a0", 28}, {"aname", 65305},
        {"tsig", 250}, {"caa", 257}, {"nsec3param", 51}, {"https", 65}, {"svcb", 64}, {"null", 10},
        // Full upper-casing: the long s is an S, the ligature ﬁ is "FI".
        {"\u017Foa", 6}, {"\uFB01", std::nullopt},
        {"any", std::nullopt}, {"*", std::nullopt}, {"AXFR", std::nullopt}, {"IXFR", std::nullopt},
        {"OPT", std::nullopt}, {"ZERO", std::nullopt}, {"1", std::nullopt}, {"TYPE1", std::nullopt},
        {"", std::nullopt}, {"A A", std::nullopt}, {"WKS", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto type = record_type_from_name(c.text);
        ASSERT_EQ(type.has_value(), c.code.has_value()) << c.text;
        if (type) {
            EXPECT_EQ(type->code, *c.code) << c.text;
        }
    }
    EXPECT_EQ(record_type_from_name(" Mx ")->mnemonic, "MX");
}

TEST(QueryNameForTest, NamesReverseNamesAndFinalDots)
{
    const RecordType ptr{"PTR", 12};
    const RecordType a{"A", 1};
    struct Case {
        const char* name;
        RecordType type;
        const char* expected;
    };
    const Case cases[] = {
        {"192.0.2.1", ptr, "1.2.0.192.in-addr.arpa."},
        {" [2001:db8::1] ", ptr,
            "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa."},
        {"example.com", ptr, "example.com."},
        {"192.0.2.1", a, "192.0.2.1."},
        {"example.com.", a, "example.com."},
        {"  example.com \n", a, "example.com."},
        {"", a, "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query_name_for(c.name, c.type), c.expected) << c.name;
    }
    EXPECT_EQ(query_name_for("[2001:db8::1]", ptr).size(), 73U);
}

TEST(ParseQueryNameTest, RefusesWhatLdnsRefuses)
{
    EXPECT_TRUE(parse_query_name("example.com."));
    EXPECT_TRUE(parse_query_name("."));
    for (const std::string& bad : {std::string("bad..name."), std::string(64, 'a') + ".com.",
             std::string(std::string("nul\0byte.", 9))}) {
        const auto name = parse_query_name(bad);
        ASSERT_FALSE(name) << bad;
        EXPECT_FALSE(name.error().empty());
    }
}

TEST(BuildDnsQueryTest, HeaderQuestionAndOptRecord)
{
    struct Case {
        bool rd;
        bool dnssec;
    };
    for (const auto c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        const auto name = parse_query_name("www.example.com.");
        ASSERT_TRUE(name);
        const auto wire = build_dns_query(0xbeef, name->get(), RecordType{"ANAME", 65305}, c.rd, c.dnssec);
        ASSERT_TRUE(wire);
        ldns_pkt* raw = nullptr;
        ASSERT_EQ(ldns_wire2pkt(&raw, wire->data(), wire->size()), LDNS_STATUS_OK);
        const Packet query(raw);
        EXPECT_EQ(ldns_pkt_id(query.get()), 0xbeef);
        EXPECT_FALSE(ldns_pkt_qr(query.get()));
        EXPECT_EQ(ldns_pkt_get_opcode(query.get()), LDNS_PACKET_QUERY);
        EXPECT_FALSE(ldns_pkt_aa(query.get()) || ldns_pkt_tc(query.get()) || ldns_pkt_ra(query.get())
            || ldns_pkt_cd(query.get()));
        EXPECT_EQ(ldns_pkt_rd(query.get()), c.rd);
        EXPECT_EQ(ldns_pkt_ad(query.get()), c.dnssec);
        EXPECT_EQ(ldns_pkt_get_rcode(query.get()), 0);
        ASSERT_EQ(ldns_pkt_qdcount(query.get()), 1);
        EXPECT_EQ(ldns_pkt_ancount(query.get()) + ldns_pkt_nscount(query.get()) + ldns_pkt_arcount(query.get()), 0);
        const ldns_rr* question = ldns_rr_list_rr(ldns_pkt_question(query.get()), 0);
        EXPECT_EQ(static_cast<int>(ldns_rr_get_type(question)), 65305);
        EXPECT_EQ(ldns_rr_get_class(question), LDNS_RR_CLASS_IN);
        EXPECT_TRUE(ldns_pkt_edns(query.get()));
        EXPECT_EQ(ldns_pkt_edns_udp_size(query.get()), 1232);
        EXPECT_EQ(ldns_pkt_edns_version(query.get()), 0);
        EXPECT_EQ(ldns_pkt_edns_extended_rcode(query.get()), 0);
        EXPECT_EQ(ldns_pkt_edns_do(query.get()), c.dnssec);
        // The OPT record is the message's one additional record, with no options.
        EXPECT_EQ((wire->at(10) << 8) | wire->at(11), 1);
        EXPECT_EQ(wire->back(), 0);
        EXPECT_EQ(wire->at(wire->size() - 2), 0);
    }
}

TEST(RcodeNameTest, NamesAndNumbers)
{
    const std::pair<std::uint16_t, const char*> cases[] = {{0, "NOERROR"}, {1, "FORMERR"}, {2, "SERVFAIL"},
        {3, "NXDOMAIN"}, {4, "NOTIMP"}, {5, "REFUSED"}, {9, "RCODE9"}, {16, "RCODE16"}, {23, "RCODE23"},
        {4095, "RCODE4095"}};
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(rcode_name(code), name);
    }
}

TEST(ParseDnsResponseTest, SectionsFlagsAndEdns)
{
    auto packet = answer_packet(7, {
        {LDNS_SECTION_ANSWER, "www.lab.test. 60 IN CNAME web.lab.test."},
        {LDNS_SECTION_ANSWER, "web.lab.test. 300 IN A 198.51.100.11"},
        {LDNS_SECTION_ANSWER, R"(web.lab.test. 300 IN TXT "two words" "x")"},
        {LDNS_SECTION_AUTHORITY, "lab.test. 900 IN NS ns1.lab.test."},
        {LDNS_SECTION_ADDITIONAL, "ns1.lab.test. 900 IN AAAA 2001:db8::53"},
    });
    ldns_pkt_set_aa(packet.get(), true);
    ldns_pkt_set_ra(packet.get(), true);
    ldns_pkt_set_cd(packet.get(), true);
    ldns_pkt_set_rcode(packet.get(), LDNS_RCODE_NOERROR);
    ldns_pkt_set_edns_udp_size(packet.get(), 4096);
    ldns_pkt_set_edns_do(packet.get(), true);
    const auto wire = wire_of(packet.get());
    const auto fields = parse_dns_response(wire, true, 7);
    ASSERT_TRUE(fields) << fields.error();
    EXPECT_EQ(fields->rcode, "NOERROR");
    EXPECT_EQ(fields->rcode_code, 0);
    EXPECT_EQ(fields->flags, (Flags{.qr = true, .aa = true, .ra = true, .cd = true}));
    const std::vector<Rr> answers = {
        {"www.lab.test.", "CNAME", 60, "web.lab.test."},
        {"web.lab.test.", "A", 300, "198.51.100.11"},
        {"web.lab.test.", "TXT", 300, "\"two words\" \"x\""},
    };
    EXPECT_EQ(fields->answers, answers);
    EXPECT_EQ(fields->authority, (std::vector<Rr>{{"lab.test.", "NS", 900, "ns1.lab.test."}}));
    EXPECT_EQ(fields->additional, (std::vector<Rr>{{"ns1.lab.test.", "AAAA", 900, "2001:db8::53"}}));
    ASSERT_TRUE(fields->edns);
    EXPECT_EQ(*fields->edns, (EdnsInfo{4096, true}));
    EXPECT_EQ(fields->size_bytes, wire.size());

    auto bare = answer_packet(7);
    ldns_pkt_set_rcode(bare.get(), LDNS_RCODE_NXDOMAIN);
    const auto without = parse_dns_response(wire_of(bare.get()), true, 7);
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->edns);
    EXPECT_EQ(without->rcode, "NXDOMAIN");
}

TEST(ParseDnsResponseTest, ExtendedCodeJoinsTheOptBitsToTheHeader)
{
    struct Case {
        std::uint8_t header;
        std::uint8_t extended;
        bool edns;
        std::uint16_t code;
        const char* name;
    };
    const Case cases[] = {
        {0, 1, true, 16, "RCODE16"},  // BADVERS
        {7, 1, true, 23, "RCODE23"},  // BADCOOKIE
        {9, 0, true, 9, "RCODE9"},
        {2, 0, false, 2, "SERVFAIL"},
        {15, 255, true, 4095, "RCODE4095"},
    };
    for (const auto& c : cases) {
        auto packet = answer_packet(1);
        ldns_pkt_set_rcode(packet.get(), c.header);
        if (c.edns) {
            ldns_pkt_set_edns_udp_size(packet.get(), 1232);
            ldns_pkt_set_edns_extended_rcode(packet.get(), c.extended);
        }
        const auto fields = parse_dns_response(wire_of(packet.get()), true, 1);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->rcode_code, c.code) << c.name;
        EXPECT_EQ(fields->rcode, c.name);
    }
}

TEST(ParseDnsResponseTest, Rejections)
{
    auto answer = wire_of(answer_packet(42, {{LDNS_SECTION_ANSWER, "a.lab.test. 5 IN A 192.0.2.1"}}).get());
    Packet query_packet(ldns_pkt_new());
    ldns_pkt_set_id(query_packet.get(), 42);
    const auto query = wire_of(query_packet.get());

    EXPECT_EQ(parse_dns_response(query, true, 42).error(), "not a response");
    EXPECT_EQ(parse_dns_response(query, false, 0).error(), "not a response");
    EXPECT_EQ(parse_dns_response(answer, true, 43).error(), "id mismatch");
    EXPECT_TRUE(parse_dns_response(answer, false, 43));
    for (const std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{11}, answer.size() - 2}) {
        const auto fields = parse_dns_response(std::span(answer.data(), cut), true, 42);
        ASSERT_FALSE(fields) << cut;
        EXPECT_NE(fields.error(), "id mismatch");
        EXPECT_FALSE(fields.error().empty());
    }
}

TEST(DohUrlForServerTest, Forms)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1.1.1.1", "https://1.1.1.1/dns-query"},
        {" 2606:4700:4700:0:0:0:0:1111 ", "https://[2606:4700:4700::1111]/dns-query"},
        {"[2606:4700:4700::1111]", "https://[2606:4700:4700::1111]/dns-query"},
        {"dns.example", "https://dns.example/dns-query"},
        {"https://dns.example/custom/path?x=1", "https://dns.example/custom/path?x=1"},
        {"HTTPS://dns.example/q", "https://HTTPS://dns.example/q/dns-query"},
    };
    for (const auto& [server, url] : cases) {
        EXPECT_EQ(doh_url_for_server(server), url) << server;
    }
}

TEST(PutLengthPrefixTest, BigEndianTwoBytes)
{
    std::vector<std::uint8_t> buffer{9};
    put_length_prefix(buffer, 0x1234);
    put_length_prefix(buffer, 65535);
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{9, 0x12, 0x34, 0xff, 0xff}));
}

TEST(ServerAddressTest, BracketsAndWhiteSpace)
{
    EXPECT_EQ(server_address(" [2606:4700:4700::1111] "), parse_ip("2606:4700:4700::1111"));
    EXPECT_EQ(server_address("1.1.1.1"), parse_ip("1.1.1.1"));
    EXPECT_FALSE(server_address("dns.example"));
    EXPECT_FALSE(server_address("https://1.1.1.1/dns-query"));
}

} // namespace
} // namespace vessa::dnsinspect
