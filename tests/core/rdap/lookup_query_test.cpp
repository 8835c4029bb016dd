#include "core/rdap/lookup_query.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

IpAddress ip(const char* text)
{
    return boost::asio::ip::make_address(text);
}

TEST(ParseLookupQueryTest, AsNumbers)
{
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"AS15169", 15169}, {"as15169", 15169}, {"Asn13335", 13335}, {"ASN 13335", 13335},
        {"  as +64500 ", 64500}, {"AS0", 0}, {"AS4294967295", 4294967295u}, {"https://x/AS1", 0},
    };
    for (const auto& [input, asn] : cases) {
        const auto query = parse_lookup_query(input);
        if (std::string_view(input).starts_with("https")) {
            // "https://x/AS1" keeps only "x": no dot, so nothing.
            EXPECT_EQ(query, LookupQuery(InvalidQuery{})) << input;
            continue;
        }
        EXPECT_EQ(query, LookupQuery(AsnQuery{asn})) << input;
    }
    // Out of range or not a number: not an AS, and nothing else either.
    for (const char* input : {"AS4294967296", "AS", "ASN", "as-1", "AS12x"}) {
        EXPECT_EQ(parse_lookup_query(input), LookupQuery(InvalidQuery{})) << input;
    }
}

TEST(ParseLookupQueryTest, Addresses)
{
    const std::pair<const char*, const char*> cases[] = {
        {"8.8.8.8", "8.8.8.8"},
        {" 1.1.1.1 ", "1.1.1.1"},
        {"1.1.1.1.", "1.1.1.1"},
        {"http://1.1.1.1/path?q", "1.1.1.1"},
        {"[2001:db8::1]", "2001:db8::1"},
        {"https://[2606:4700::1111]/", "2606:4700::1111"},
        {"::ffff:8.8.8.8", "::ffff:8.8.8.8"},
        {"fe80::1", "fe80::1"},
        {"[1.2.3.4", "1.2.3.4"},
    };
    for (const auto& [input, address] : cases) {
        EXPECT_EQ(parse_lookup_query(input), LookupQuery(IpQuery{ip(address)})) << input;
    }
}

TEST(ParseLookupQueryTest, Domains)
{
    const std::pair<const char*, const char*> cases[] = {
        {"example.com", "example.com"},
        {"Example.COM.", "example.com"},
        {"https://www.example.org/some/path?x=1#top", "www.example.org"},
        {"user@example.net", "example.net"},
        {"ex%61mple.com", "example.com"},
        {"B\xC3\xBC" "cher.de", "xn--bcher-kva.de"},
        {"\xE4\xBE\x8B\xE5\xAD\x90.\xE6\xB5\x8B\xE8\xAF\x95", "xn--fsqu00a.xn--0zwm56d"},
        {"1.2.3.example", "1.2.3.example"},
        {"under_score.example.com", "under_score.example.com"},
        {"asnfoo.com", "asnfoo.com"},
        {"AS12.example", "as12.example"},
    };
    for (const auto& [input, host] : cases) {
        EXPECT_EQ(parse_lookup_query(input), LookupQuery(DomainQuery{host})) << input;
    }
}

TEST(ParseLookupQueryTest, Invalid)
{
    for (const char* input : {"", "   ", "localhost", "hello world.com", "a.b:80", "300.1.1.1", "1.2.3",
             "0x7f.1", "example.0x1f", "...", "http://", "@.", "exa<mple.com", "fe80::1%eth0",
             "a.%", "not an address"}) {
        EXPECT_EQ(parse_lookup_query(input), LookupQuery(InvalidQuery{})) << input;
    }
}

TEST(ParseLookupQueryTest, Kinds)
{
    EXPECT_EQ(lookup_query_kind(parse_lookup_query("example.com")), "domain");
    EXPECT_EQ(lookup_query_kind(parse_lookup_query("8.8.8.8")), "ip");
    EXPECT_EQ(lookup_query_kind(parse_lookup_query("AS1")), "asn");
    EXPECT_EQ(lookup_query_kind(parse_lookup_query("?")), "");
}

} // namespace
} // namespace vessa
