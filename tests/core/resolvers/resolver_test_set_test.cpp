#include "core/resolvers/resolver_test_set.hpp"
#include "tests/support/addresses.hpp"

#include <gtest/gtest.h>

namespace vessa::resolvers {
namespace {

std::string listing(const std::vector<DnsServer>& servers)
{
    std::string text;
    for (const auto& server : servers) {
        text += json::compact(json::Json(server)) + "\n";
    }
    return text;
}

TEST(ResolverTestSet, SystemServersThenRouterThenPublicOnesNotListedYet)
{
    struct Case {
        std::vector<IpAddress> system;
        std::optional<IpAddress> gateway;
        std::string expected;
    };
    const Case cases[] = {
        {{test::ip("192.168.1.1"), test::ip("1.1.1.1")}, test::ip("192.168.1.1"),
         R"({"name":"This device's DNS","address":"192.168.1.1","kind":"system"}
{"name":"This device's DNS","address":"1.1.1.1","kind":"system"}
{"name":"Google","address":"8.8.8.8","kind":"public"}
{"name":"Quad9","address":"9.9.9.9","kind":"public"}
{"name":"OpenDNS","address":"208.67.222.222","kind":"public"}
)"},
        {{}, test::ip("fe80::1"),
         R"({"name":"Router","address":"fe80::1","kind":"router"}
{"name":"Cloudflare","address":"1.1.1.1","kind":"public"}
{"name":"Google","address":"8.8.8.8","kind":"public"}
{"name":"Quad9","address":"9.9.9.9","kind":"public"}
{"name":"OpenDNS","address":"208.67.222.222","kind":"public"}
)"},
        {{test::ip("2001:DB8::53")}, std::nullopt,
         R"({"name":"This device's DNS","address":"2001:db8::53","kind":"system"}
{"name":"Cloudflare","address":"1.1.1.1","kind":"public"}
{"name":"Google","address":"8.8.8.8","kind":"public"}
{"name":"Quad9","address":"9.9.9.9","kind":"public"}
{"name":"OpenDNS","address":"208.67.222.222","kind":"public"}
)"},
        // The router itself is a public resolver's address: it stands as "Router", and the public
        // entry is left out.
        {{test::ip("10.0.0.1")}, test::ip("9.9.9.9"),
         R"({"name":"This device's DNS","address":"10.0.0.1","kind":"system"}
{"name":"Router","address":"9.9.9.9","kind":"router"}
{"name":"Cloudflare","address":"1.1.1.1","kind":"public"}
{"name":"Google","address":"8.8.8.8","kind":"public"}
{"name":"OpenDNS","address":"208.67.222.222","kind":"public"}
)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listing(resolver_test_set(c.system, c.gateway)), c.expected);
    }
}

TEST(RouterAddress, OnlyARealGatewayCounts)
{
    struct Case {
        const char* gateway_ip;
        std::optional<const char*> expected;
    };
    for (const auto& c : std::initializer_list<Case>{{"192.168.1.1", "192.168.1.1"},
                                                     {"fe80::1", "fe80::1"},
                                                     {"0.0.0.0", std::nullopt},
                                                     {"::", std::nullopt},
                                                     {"", std::nullopt},
                                                     {"not an address", std::nullopt}}) {
        net::NetworkInterfaceInfo info;
        info.gateway_ip = c.gateway_ip;
        auto router = router_address(info);
        if (c.expected) {
            EXPECT_EQ(router, test::ip(*c.expected)) << c.gateway_ip;
        } else {
            EXPECT_FALSE(router.has_value()) << c.gateway_ip;
        }
    }
}

TEST(DnsServerJson, ReadsBackWhatItWritesAndRefusesBadValues)
{
    const DnsServer server{"Router", test::ip("192.168.1.1"), DnsServerKind::router};
    EXPECT_EQ(DnsServer::from_json(json::Json(server)), server);

    struct Case {
        const char* text;
        const char* error;
    };
    for (const auto& c : {Case{R"({"name":"x","address":"1.1.1.1","kind":"other"})",
                               "`kind`: unknown variant `other`, expected one of `system`, `router`, `public`"},
                          Case{R"({"name":"x","address":"1.1.1","kind":"system"})",
                               "`address`: invalid IP address syntax"},
                          Case{R"({"name":"x","kind":"system"})", "missing field `address`"}}) {
        auto decoded = DnsServer::from_json(json::Json::parse(c.text));
        ASSERT_FALSE(decoded.has_value()) << c.text;
        EXPECT_EQ(decoded.error(), c.error);
    }
}

} // namespace
} // namespace vessa::resolvers

#include "core/wanprobe/probe_addresses.hpp"

namespace vessa::wanprobe {
namespace {

TEST(WanProbeAddresses, TwoPublicAddressesPerFamilyInOrder)
{
    EXPECT_EQ(wan_probe_addresses(false), (std::array{*parse_ip("1.1.1.1"), *parse_ip("8.8.8.8")}));
    EXPECT_EQ(wan_probe_addresses(true),
              (std::array{*parse_ip("2606:4700:4700::1111"), *parse_ip("2001:4860:4860::8888")}));
}

} // namespace
} // namespace vessa::wanprobe
