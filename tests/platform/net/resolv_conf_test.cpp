#include "platform/net/resolv_conf.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "core/common/address_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::platform {
namespace {

std::string texts(const std::vector<IpAddress>& servers)
{
    std::string joined;
    for (const auto& server : servers) {
        joined += (joined.empty() ? "" : " ") + address_text(server);
    }
    return joined;
}

TEST(ResolvConf, ReadsNameServersAsTheCLibraryDoes)
{
    struct Case {
        const char* text;
        const char* servers;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"nameserver 192.168.1.1\n", "192.168.1.1"},
             {"nameserver 1.1.1.1\nnameserver 2606:4700:4700::1111\nnameserver 8.8.8.8", "1.1.1.1 2606:4700:4700::1111 8.8.8.8"},
             {"# nameserver 10.0.0.1\n; nameserver 10.0.0.2\nsearch lan\noptions edns0 trust-ad\n", ""},
             {"nameserver\t9.9.9.9   # the office resolver\r\n", "9.9.9.9"},
             {"nameserver 9.9.9.9 8.8.8.8\n", "9.9.9.9"}, // one address per line
             {" nameserver 10.0.0.1\nnameservers 10.0.0.2\nnameserver10.0.0.3\nnameserver\n", ""},
             {"nameserver 300.1.1.1\nnameserver example.com\nnameserver 10.0.0.4\n", "10.0.0.4"},
             {"nameserver 1.1.1.1\nnameserver 1.1.1.1\n", "1.1.1.1 1.1.1.1"}, // duplicates are the caller's
             {"nameserver fe80::1%1\n", "fe80::1"},
             {"nameserver fe80::1%eth9\n", "fe80::1"},
             {"", ""},
         }) {
        EXPECT_EQ(texts(parse_resolv_conf(c.text)), c.servers) << c.text;
    }
}

class SystemNameServersTest : public testing::Test {
protected:
    void write(const char* name, const std::string& text)
    {
        std::ofstream(dir.path() / name) << text;
    }
    ResolverConfigFiles files() const
    {
        return {.resolv_conf = dir.path() / "resolv.conf", .resolved_upstream = dir.path() / "upstream.conf"};
    }
    test::TempDir dir;
};

TEST_F(SystemNameServersTest, PlainFileIsUsedAsItIs)
{
    write("resolv.conf", "nameserver 192.168.1.1\nnameserver 1.1.1.1\n");
    write("upstream.conf", "nameserver 10.0.0.1\n");
    EXPECT_EQ(texts(*read_system_name_servers(files())), "192.168.1.1 1.1.1.1");
}

TEST_F(SystemNameServersTest, StubIsReplacedByResolvedsUpstreamServers)
{
    write("resolv.conf", "# managed by systemd-resolved\nnameserver 127.0.0.53\noptions edns0 trust-ad\nsearch .\n");
    write("upstream.conf", "nameserver 192.168.1.1\nnameserver 2001:db8:1::1\n");
    EXPECT_EQ(texts(*read_system_name_servers(files())), "192.168.1.1 2001:db8:1::1");

    write("resolv.conf", "nameserver 10.9.9.9\nnameserver 127.0.0.54\n");
    EXPECT_EQ(texts(*read_system_name_servers(files())), "10.9.9.9 192.168.1.1 2001:db8:1::1");
}

TEST_F(SystemNameServersTest, StubStaysWhenTheUpstreamListIsMissingOrEmpty)
{
    write("resolv.conf", "nameserver 127.0.0.53\n");
    EXPECT_EQ(texts(*read_system_name_servers(files())), "127.0.0.53");
    write("upstream.conf", "# No DNS servers known.\n");
    EXPECT_EQ(texts(*read_system_name_servers(files())), "127.0.0.53");
}

TEST_F(SystemNameServersTest, UnreadableConfigurationIsAnError)
{
    auto servers = read_system_name_servers(files());
    ASSERT_FALSE(servers.has_value());
    EXPECT_NE(servers.error().find("resolv.conf"), std::string::npos);
}

} // namespace
} // namespace vessa::platform
