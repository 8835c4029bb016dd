#include <gtest/gtest.h>

#include "core/diagnosis/platform_snapshot_reader.hpp"

namespace vessa::diagnosis {
namespace {

net::Adapter adapter(std::string name, std::string type, std::string description, std::string alias = {})
{
    net::Adapter out;
    out.system_name = std::move(name);
    out.friendly_name = std::move(alias);
    out.type_name = std::move(type);
    out.description = std::move(description);
    out.up = true;
    out.ipv4.push_back({*parse_ip("10.8.0.2"), 24});
    return out;
}

TEST(PlatformSnapshotReader, VpnAdaptersByKindAndName)
{
    auto down = adapter("wg1", "Tunnel", "wireguard");
    down.up = false;
    auto no_address = adapter("tun1", "Tunnel", "tun");
    no_address.ipv4.clear();
    const std::vector<net::Adapter> adapters{
        adapter("wg0", "Tunnel", "wireguard"),
        adapter("tun0", "Tunnel", "tun"),
        adapter("tailscale0", "Tunnel", "tun"),
        adapter("eth0", "Ethernet", "virtio_net"),
        adapter("docker0", "Ethernet", "bridge"),
        adapter("ppp0", "Ppp", "ppp"),
        adapter("eth1", "Ethernet", "e1000e", "Office VPN"),
        adapter("gre1", "Tunnel", "gre"),
        adapter("wg0", "Tunnel", "wireguard"),
        down,
        no_address,
    };
    EXPECT_EQ(vpn_adapter_names(adapters),
        (std::vector<std::string>{"Office VPN", "gre1", "ppp0", "tun0", "wg0"}));
}

TEST(PlatformSnapshotReader, DesktopProxySettings)
{
    platform::DesktopProxySettings manual{.mode = "manual", .ignore_hosts = {"localhost", "127.0.0.0/8"},
        .servers = {{"http", {"10.0.0.2", 3128}}, {"https", {"10.0.0.2", 3129}}, {"socks", {"", 0}}}};
    const auto config = desktop_proxy_config(manual);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->source, "system");
    EXPECT_EQ(config->servers, (std::vector<diagnosis::ProxyServer>{{"http", "10.0.0.2", 3128, diagnosis::ProxyKind::http},
                                   {"https", "10.0.0.2", 3129, diagnosis::ProxyKind::http}}));
    EXPECT_EQ(config->bypass, (std::vector<std::string>{"localhost", "127.0.0.0/8"}));

    const platform::DesktopProxySettings v6{.mode = "manual", .servers = {{"socks", {"2001:db8::5", 1080}}}};
    EXPECT_EQ(desktop_proxy_config(v6)->servers.front().host, "2001:db8::5");

    const platform::DesktopProxySettings script{.mode = "auto", .autoconfig_url = "http://wpad.corp/proxy.pac"};
    EXPECT_EQ(desktop_proxy_config(script)->pac_url, "http://wpad.corp/proxy.pac");
    // Automatic detection alone names no proxy to test.
    EXPECT_FALSE(desktop_proxy_config(platform::DesktopProxySettings{.mode = "auto"}));
    EXPECT_FALSE(desktop_proxy_config(platform::DesktopProxySettings{.mode = "none", .servers = {{"http", {"10.0.0.2", 3128}}}}));
}

} // namespace
} // namespace vessa::diagnosis
