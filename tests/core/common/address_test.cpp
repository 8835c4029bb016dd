#include "core/common/address.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

IpAddress ip(const char* text)
{
    auto parsed = parse_ip(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(IpAddress{});
}

TEST(AddressTest, IsPrivateIpv4Boundaries)
{
    EXPECT_FALSE(is_private_ipv4(172, 15));
    EXPECT_TRUE(is_private_ipv4(172, 16));
    EXPECT_TRUE(is_private_ipv4(172, 31));
    EXPECT_FALSE(is_private_ipv4(172, 32));
    EXPECT_TRUE(is_private_ipv4(10, 200));
    EXPECT_TRUE(is_private_ipv4(192, 168));
    EXPECT_FALSE(is_private_ipv4(192, 169));
}

TEST(AddressTest, IsBogon)
{
    const std::pair<const char*, bool> cases[] = {
        {"0.0.0.0", true}, {"0.1.2.3", false}, {"100.63.255.255", false}, {"100.64.0.0", true},
        {"100.127.255.255", true}, {"100.128.0.0", false}, {"224.0.0.1", false}, {"127.0.0.1", true},
        {"169.254.1.1", true}, {"255.255.255.255", true}, {"192.0.2.1", false}, {"8.8.8.8", false},
        {"::ffff:192.168.1.1", true}, {"::ffff:8.8.8.8", false}, {"::1", true}, {"::", true}, {"::2", false},
        {"ff02::1", false}, {"fd00::1", true}, {"fc00::1", true}, {"fe80::1", true}, {"febf::1", true},
        {"fec0::1", false}, {"2001:db8::1", false}, {"::192.168.1.1", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(is_bogon(ip(text)), expected) << text;
    }
}

TEST(AddressTest, IpScope)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0.1.2.3", "unspecified"}, {"10.0.0.1", "private"}, {"100.64.1.1", "cgnat"}, {"127.0.0.1", "loopback"},
        {"169.254.0.1", "link_local"}, {"172.16.0.1", "private"}, {"192.168.0.1", "private"},
        {"192.0.2.200", "documentation"}, {"192.0.3.1", "public"}, {"192.0.0.9", "public"},
        {"198.18.0.1", "reserved"}, {"198.19.255.255", "reserved"}, {"198.51.100.7", "documentation"},
        {"203.0.113.9", "documentation"}, {"239.255.255.250", "multicast"}, {"240.0.0.1", "reserved"},
        {"255.255.255.255", "reserved"}, {"8.8.8.8", "public"}, {"::ffff:10.1.1.1", "private"},
        {"::ffff:8.8.8.8", "public"}, {"::", "unspecified"}, {"::1", "loopback"}, {"fd12::1", "unique_local"},
        {"fe80::1", "link_local"}, {"febf::1", "link_local"}, {"fec0::1", "public"}, {"ff02::fb", "multicast"},
        {"2001:db8::1", "documentation"}, {"2001:db9::1", "public"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ip_scope(ip(text)), expected) << text;
    }
}

TEST(AddressTest, PrefixContains)
{
    EXPECT_TRUE(prefix_contains(ip("10.1.2.3"), ip("10.0.0.0"), 0));
    EXPECT_TRUE(prefix_contains(ip("10.1.2.3"), ip("10.0.0.0"), 8));
    EXPECT_FALSE(prefix_contains(ip("10.1.2.3"), ip("10.0.0.0"), 40));
    EXPECT_TRUE(prefix_contains(ip("10.1.2.3"), ip("10.1.2.3"), 40));
    EXPECT_FALSE(prefix_contains(ip("10.1.2.3"), ip("::"), 0));
    EXPECT_TRUE(prefix_contains(ip("2001:db8::5"), ip("2001:db8::"), 64));
    EXPECT_FALSE(prefix_contains(ip("2001:db8:0:1::5"), ip("2001:db8::"), 64));
    EXPECT_TRUE(prefix_contains(ip("192.168.1.77"), ip("192.168.1.255"), 24));
    EXPECT_TRUE(prefix_contains(ip("172.20.0.1"), ip("172.16.0.0"), 12));
    EXPECT_FALSE(prefix_contains(ip("172.32.0.1"), ip("172.16.0.0"), 12));
    EXPECT_TRUE(prefix_contains(ip("2001:db8::5"), ip("2001:db8::5"), 200));
}

TEST(AddressTest, ParseIpRefusesNonAddresses)
{
    EXPECT_FALSE(parse_ip("1.2.3").has_value());
    EXPECT_FALSE(parse_ip("example.com").has_value());
    EXPECT_FALSE(parse_ip("").has_value());
    EXPECT_FALSE(parse_ip("1.2.3.4 ").has_value());
    // The parser underneath reads a C string; what follows a NUL must not be ignored.
    EXPECT_FALSE(parse_ip(std::string_view("1.2.3.4\0.example", 17)).has_value());
}

} // namespace
} // namespace vessa
