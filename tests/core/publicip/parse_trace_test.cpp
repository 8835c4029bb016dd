#include "core/publicip/lookup_public_ip.hpp"
#include "core/publicip/parse_trace.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(ParseTraceTest, ReadsAddressAndCountry)
{
    struct Case {
        const char* body;
        std::optional<std::pair<const char*, const char*>> expected; // ip, country
    };
    const Case cases[] = {
        {"fl=1\nip=203.0.113.7\nloc=DE\n", std::pair{"203.0.113.7", "DE"}},
        {"ip=203.0.113.7\r\nloc=DE\r\n", std::pair{"203.0.113.7", "DE"}},
        {"ip=  2001:db8::7 \nloc=NL", std::pair{"2001:db8::7", "NL"}},
        {"ip=203.0.113.7\nloc=XX\n", std::pair{"203.0.113.7", ""}},
        {"ip=203.0.113.7\n", std::pair{"203.0.113.7", ""}},
        // The first matching line wins; keys must be followed by "=" at once.
        {"ipv6=2001:db8::1\nip =1.2.3.4\nip=198.51.100.1\nip=198.51.100.2\n", std::pair{"198.51.100.1", ""}},
        {"loc=DE\n", std::nullopt},
        {"ip=not-an-address\nloc=DE\n", std::nullopt},
        {"ip=\n", std::nullopt},
        {"", std::nullopt},
        {"<html>blocked</html>", std::nullopt},
        {"ip=203.0.113.7\xff\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto info = parse_trace(c.body);
        ASSERT_EQ(info.has_value(), c.expected.has_value()) << c.body;
        if (info) {
            EXPECT_EQ(info->ip, c.expected->first) << c.body;
            EXPECT_EQ(info->country, c.expected->second) << c.body;
            EXPECT_EQ(info->isp, "");
            EXPECT_EQ(info->city, "");
            EXPECT_EQ(info->region, "");
        }
    }
}

TEST(ParseTraceTest, JsonKeepsDeclaredOrderAndEmptyTexts)
{
    NetworkGeoInfo info{"203.0.113.7", "Example Net", "", "", "DE"};
    EXPECT_EQ(info.to_json().dump(), R"({"ip":"203.0.113.7","isp":"Example Net","city":"","region":"","country":"DE"})");
}

TEST(ProxyUrlTest, SchemeAndBrackets)
{
    EXPECT_EQ(proxy_url({"fd00::1", 1080, true}), "socks5h://[fd00::1]:1080");
    EXPECT_EQ(proxy_url({"[fd00::1]", 1080, true}), "socks5h://[fd00::1]:1080");
    EXPECT_EQ(proxy_url({"proxy.lan", 3128, false}), "http://proxy.lan:3128");
    EXPECT_EQ(proxy_url({"10.0.0.1", 8080, false}), "http://10.0.0.1:8080");
}

TEST(NetworkKeyTest, JoinsLocalAndGateway)
{
    EXPECT_EQ(network_key("192.168.1.20", "192.168.1.1"), "192.168.1.20|192.168.1.1");
    EXPECT_EQ(network_key("0.0.0.0", "0.0.0.0"), "0.0.0.0|0.0.0.0");
}

} // namespace
} // namespace vessa
