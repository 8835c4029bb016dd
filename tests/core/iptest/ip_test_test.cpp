#include "core/iptest/ip_test.hpp"

#include <gtest/gtest.h>

namespace vessa::iptest {
namespace {

using namespace std::chrono_literals;

IpAddress ip(const char* text)
{
    return boost::asio::ip::make_address(text);
}

NetworkGeoInfo geo(const char* address, const char* country, const char* isp = "")
{
    return NetworkGeoInfo{address, isp, "", "", country};
}

TEST(IpTestTest, Dns64PrefixOnlyAtTheLast32Bits)
{
    EXPECT_EQ(dns64_prefix_of({ip("64:ff9b::c000:aa")}), "64:ff9b::/96");
    EXPECT_EQ(dns64_prefix_of({ip("192.0.0.170"), ip("2001:db8:1::c000:ab")}), "2001:db8:1::/96");
    EXPECT_EQ(dns64_prefix_of({ip("64:ff9b:c000:aa::")}), std::nullopt);
    EXPECT_EQ(dns64_prefix_of({ip("64:ff9b::c000:ac")}), std::nullopt);
    EXPECT_EQ(dns64_prefix_of({}), std::nullopt);
}

TEST(IpTestTest, GlobalUnicastAndTenths)
{
    EXPECT_TRUE(is_global_v6(ip("2001:db8:1::100")));
    EXPECT_TRUE(is_global_v6(ip("3fff::1")));
    EXPECT_FALSE(is_global_v6(ip("fe80::1")));
    EXPECT_FALSE(is_global_v6(ip("fd00::1")));
    EXPECT_FALSE(is_global_v6(ip("::1")));
    EXPECT_FALSE(is_global_v6(ip("192.0.2.1")));
    EXPECT_EQ(tenth_ms(std::chrono::nanoseconds(12'345'678)), 12.3);
    EXPECT_EQ(tenth_ms(std::chrono::nanoseconds(12'350'000)), 12.4);
    EXPECT_EQ(tenth_ms(0ns), 0.0);
}

TEST(IpTestTest, ReportAndVerdictFromTheProbes)
{
    const TestHostProbe ok{2, "ok", 12.3, 200};
    const TestHostProbe silent{1, "no_http", 8.0, std::nullopt};
    const TestHostProbe unreachable{2, "connect_failed", std::nullopt, std::nullopt};
    const TestHostProbe timeout{1, "connect_timeout", std::nullopt, std::nullopt};
    const TestHostProbe no_address{};

    struct Case {
        const char* name;
        std::optional<NetworkGeoInfo> any;
        std::optional<NetworkGeoInfo> v6;
        std::optional<std::string> global;
        TestHostProbe host;
        const char* verdict;
        std::optional<std::string> public_v4;
        std::optional<std::string> public_v6;
    };
    const Case cases[] = {
        {"dual stack", geo("203.0.113.7", "DE"), geo("2001:db8::7", "NL"), "2001:db8:1::100", ok, "working",
         "203.0.113.7", "2001:db8::7"},
        {"ipv4 only network", geo("203.0.113.7", "DE"), std::nullopt, std::nullopt, unreachable, "dns_only",
         "203.0.113.7", std::nullopt},
        {"no ipv6 anywhere", geo("203.0.113.7", "DE"), std::nullopt, std::nullopt, no_address, "none", "203.0.113.7",
         std::nullopt},
        {"router drops ipv6", geo("203.0.113.7", "DE"), std::nullopt, "2001:db8:1::100", timeout, "no_route",
         "203.0.113.7", std::nullopt},
        {"host accepts and says nothing", std::nullopt, std::nullopt, "2001:db8:1::100", silent, "working", std::nullopt,
         std::nullopt},
        {"first probe saw ipv6, second failed", geo("2001:db8::9", "FR"), std::nullopt, std::nullopt, no_address,
         "working", std::nullopt, "2001:db8::9"},
        {"both saw ipv6: the second wins", geo("2001:db8::9", "FR"), geo("2001:db8::7", ""), std::nullopt, no_address,
         "working", std::nullopt, "2001:db8::7"},
    };
    for (const auto& c : cases) {
        const auto report = build_ip_report(c.any, c.v6, c.global, c.host, std::nullopt);
        EXPECT_EQ(report.ipv6, c.verdict) << c.name;
        EXPECT_EQ(report.public_v4, c.public_v4) << c.name;
        EXPECT_EQ(report.public_v6, c.public_v6) << c.name;
        EXPECT_EQ(report.aaaa, c.host.aaaa_count > 0) << c.name;
    }

    const auto both = build_ip_report(geo("2001:db8::9", "FR"), geo("2001:db8::7", ""), std::nullopt, no_address, std::nullopt);
    EXPECT_EQ(both.public_v6_country, std::nullopt);
    const auto first_only = build_ip_report(geo("2001:db8::9", "FR"), std::nullopt, std::nullopt, no_address, std::nullopt);
    EXPECT_EQ(first_only.public_v6_country, "FR");
    EXPECT_EQ(first_only.public_v4_country, std::nullopt);
}

TEST(IpTestTest, JsonKeysInOrder)
{
    const auto report = build_ip_report(NetworkGeoInfo{"203.0.113.7", "Example Net", "", "", ""}, std::nullopt,
                                        std::nullopt, TestHostProbe{1, "connect_failed", std::nullopt, std::nullopt},
                                        "64:ff9b::/96");
    EXPECT_EQ(json::compact(report.to_json()),
              R"({"publicV4":"203.0.113.7","publicV4Country":null,"publicV4Isp":"Example Net","publicV6":null,)"
              R"("publicV6Country":null,"globalV6":null,"aaaa":true,"aaaaCount":1,"v6Endpoint":"connect_failed",)"
              R"("v6ConnectMs":null,"v6HttpStatus":null,"dns64Prefix":"64:ff9b::/96","ipv6":"dns_only"})");
}

} // namespace
} // namespace vessa::iptest
