#include "core/dns/name_servers.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vessa {
namespace {

std::vector<std::string> texts(const std::vector<IpAddress>& addresses)
{
    std::vector<std::string> out;
    for (const auto& address : addresses) {
        out.push_back(address.to_string());
    }
    return out;
}

TEST(ResolvConfTest, NameserverLinesInOrderOnce)
{
    const auto servers = parse_resolv_conf(
        "# generated\nsearch lan\nnameserver 192.168.1.1\n  nameserver\t2001:db8::53  \nnameserver 192.168.1.1\n"
        "nameserver not-an-address\n;nameserver 10.0.0.1\nnameserverx 10.0.0.2\noptions edns0\nnameserver 9.9.9.9 # x\n");
    EXPECT_EQ(texts(servers), (std::vector<std::string>{"192.168.1.1", "2001:db8::53", "9.9.9.9"}));
    EXPECT_TRUE(parse_resolv_conf("").empty());
}

TEST(ResolvConfTest, ScopedAddressKeepsItsScope)
{
    const auto servers = parse_resolv_conf("nameserver fe80::1%1\n");
    ASSERT_EQ(servers.size(), 1U);
    EXPECT_EQ(servers[0].to_v6().scope_id(), 1U);
}

class SystemNameServersTest : public ::testing::Test {
protected:
    std::filesystem::path write(const char* name, const std::string& text)
    {
        auto path = dir.path() / name;
        std::ofstream(path) << text;
        return path;
    }
    test::TempDir dir;
};

TEST_F(SystemNameServersTest, StubResolverIsReplacedByItsUpstreamServers)
{
    const auto conf = write("resolv.conf", "nameserver 127.0.0.53\noptions edns0 trust-ad\n");
    const auto upstream = write("upstream.conf", "nameserver 192.168.1.1\nnameserver 2001:db8::1\n");
    EXPECT_EQ(texts(*read_name_servers(conf, upstream)), (std::vector<std::string>{"192.168.1.1", "2001:db8::1"}));
    // Without a readable upstream list the stub itself is used.
    EXPECT_EQ(texts(*read_name_servers(conf, dir.path() / "missing")), (std::vector<std::string>{"127.0.0.53"}));
    // A stub next to a real server is a deliberate choice and is kept.
    const auto mixed = write("mixed.conf", "nameserver 127.0.0.53\nnameserver 10.0.0.1\n");
    EXPECT_EQ(texts(*read_name_servers(mixed, upstream)), (std::vector<std::string>{"127.0.0.53", "10.0.0.1"}));
}

TEST_F(SystemNameServersTest, UnreadableOrEmptyConfigurationIsNoConfiguration)
{
    EXPECT_FALSE(read_name_servers(dir.path() / "missing", dir.path() / "missing"));
    EXPECT_FALSE(read_name_servers(write("empty.conf", "search lan\n"), dir.path() / "missing"));
}

TEST(FallbackNameServersTest, PublicResolversOnPort53)
{
    const auto servers = fallback_name_servers();
    ASSERT_EQ(servers.size(), 2U);
    EXPECT_EQ(servers[0].address.to_string(), "1.1.1.1");
    EXPECT_EQ(servers[1].address.to_string(), "8.8.8.8");
    EXPECT_EQ(servers[0].port, 53);
}

} // namespace
} // namespace vessa
