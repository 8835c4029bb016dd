#include "core/dns/name_servers.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(NameServersTest, PublicFallbackOnPort53)
{
    const auto servers = fallback_name_servers();
    ASSERT_EQ(servers.size(), 2U);
    EXPECT_EQ(servers[0].address.to_string(), "1.1.1.1");
    EXPECT_EQ(servers[1].address.to_string(), "8.8.8.8");
    EXPECT_EQ(servers[0].port, 53);
    EXPECT_TRUE(servers[0].source.is_unspecified());
}

TEST(NameServersTest, LoopbackServersKeepAnUnspecifiedSource)
{
    // A loopback choice is never bound, so the system picks the source.
    auto servers = name_servers_for({*parse_ip("127.0.0.1"), *parse_ip("::1")});
    attach_local_addresses(servers);
    EXPECT_EQ(servers[0].source, IpAddress(Ipv4Address::any()));
    EXPECT_EQ(servers[1].source, IpAddress(Ipv6Address::any()));
}

} // namespace
} // namespace vessa
