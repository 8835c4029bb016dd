#include <gtest/gtest.h>

#include <map>

#include "core/diagnosis/proxy_settings.hpp"

namespace vessa::diagnosis {
namespace {

using Endpoint = std::optional<std::pair<std::string, std::uint16_t>>;

TEST(ProxySettings, ParseEndpoint)
{
    const std::tuple<const char*, Endpoint> cases[] = {
        {"10.0.0.2:3128", std::pair{"10.0.0.2", 3128}},
        {" proxy.lan/ ", std::pair{"proxy.lan", 8080}},
        {"[2001:db8::1]:3129", std::pair{"2001:db8::1", 3129}},
        {"[2001:db8::1]:0", std::pair{"2001:db8::1", 0}},
        {"[2001:db8::1]", std::pair{"2001:db8::1", 8080}},
        {"[2001:db8::1", std::nullopt},
        {"[]:80", std::nullopt},
        {"[::1]:99999", std::nullopt},
        {"2001:db8::1", std::pair{"2001:db8::1", 8080}},
        {"proxy.lan:0", std::nullopt},
        {"proxy.lan:http", std::nullopt},
        {":3128", std::nullopt},
        {"", std::nullopt},
        {"///", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_proxy_endpoint(text, 8080), expected) << text;
    }
}

TEST(ProxySettings, ParseSystemProxyList)
{
    struct Case {
        const char* text;
        std::vector<ProxyServer> expected;
    };
    const Case cases[] = {
        {"http=10.0.0.2:3128;https=10.0.0.2:3129",
            {{"http", "10.0.0.2", 3128, ProxyKind::http}, {"https", "10.0.0.2", 3129, ProxyKind::http}}},
        {"10.0.0.2:8080", {{"all", "10.0.0.2", 8080, ProxyKind::http}}},
        {"socks=10.0.0.3", {{"socks", "10.0.0.3", 1080, ProxyKind::socks}}},
        {"ftp=10.0.0.4:21 http=10.0.0.2:3128 http=10.0.0.2:3128", {{"http", "10.0.0.2", 3128, ProxyKind::http}}},
        {"socks5://user:secret@10.0.0.5:1081", {{"socks", "10.0.0.5", 1081, ProxyKind::socks}}},
        {"HTTPS=proxy.corp", {{"https", "proxy.corp", 443, ProxyKind::http}}},
        {"http=bad:0;;", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_proxy_servers(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(parse_proxy_list(" localhost, 127.0.0.1;*.lan  ::1 ,,"),
        (std::vector<std::string>{"localhost", "127.0.0.1", "*.lan", "::1"}));
}

TEST(ProxySettings, EnvironmentVariables)
{
    std::map<std::string, std::string, std::less<>> environment;
    const EnvironmentReader read = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_FALSE(environment_proxy_config(read));
    EXPECT_FALSE(environment_names_proxy(read));

    environment = {{"HTTPS_PROXY", "  "}, {"https_proxy", "http://user:pass@proxy.corp:8443/path?x"},
        {"http_proxy", "http://other:1"}, {"NO_PROXY", "localhost,.corp"}};
    const auto config = environment_proxy_config(read);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->source, "environment");
    EXPECT_EQ(config->servers, (std::vector<ProxyServer>{{"all", "proxy.corp", 8443, ProxyKind::http}}));
    EXPECT_TRUE(config->has_credentials);
    EXPECT_EQ(config->bypass, (std::vector<std::string>{"localhost", ".corp"}));
    EXPECT_TRUE(environment_names_proxy(read));

    environment = {{"all_proxy", "socks5h://127.0.0.1"}};
    EXPECT_EQ(environment_proxy_config(read)->servers, (std::vector<ProxyServer>{{"socks", "127.0.0.1", 1080, ProxyKind::socks}}));
    environment = {{"HTTP_PROXY", "https://@secure.corp"}};
    const auto empty_user = environment_proxy_config(read);
    EXPECT_EQ(empty_user->servers.front().port, 443);
    EXPECT_FALSE(empty_user->has_credentials);
    environment = {{"HTTP_PROXY", "http://proxy:0"}};
    EXPECT_FALSE(environment_proxy_config(read));
}

TEST(ProxySettings, PreferredProxy)
{
    const ProxyServer socks{"socks", "s", 1080, ProxyKind::socks};
    const ProxyServer http{"http", "h", 80, ProxyKind::http};
    const ProxyServer all{"all", "a", 80, ProxyKind::http};
    const ProxyServer https{"https", "t", 443, ProxyKind::http};
    EXPECT_EQ(preferred_proxy({socks, http, all, https}), https);
    EXPECT_EQ(preferred_proxy({socks, http, all}), all);
    EXPECT_EQ(preferred_proxy({socks, http}), http);
    EXPECT_EQ(preferred_proxy({socks}), socks);
    EXPECT_EQ(preferred_proxy({}), std::nullopt);
}

TEST(PlatformClassifiers, LinkKindAndVpnNames)
{
    const std::pair<const char*, LinkKind> kinds[] = {{"Wi-Fi", LinkKind::wifi}, {"Wired LAN", LinkKind::wired},
        {"Ethernet", LinkKind::wired}, {"Cellular", LinkKind::mobile}, {"VPN (wireguard)", LinkKind::vpn},
        {"none", LinkKind::none}, {"None ", LinkKind::unknown}, {"Tunnel", LinkKind::unknown}};
    for (const auto& [text, kind] : kinds) {
        EXPECT_EQ(classify_link_kind(text), kind) << text;
    }
    const std::pair<const char*, bool> names[] = {{"Tailscale", false}, {"WireGuard Tunnel", true},
        {"Cisco AnyConnect Virtual Miniport", true}, {"vEthernet (WSL)", false}, {"wg0", true}, {"tun0", true},
        {"ppp0", true}, {"Corp VPN", true}, {"vpn-office", true}, {"eth0", false}, {"docker0", false}};
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(looks_like_vpn_adapter(name), expected) << name;
    }
    EXPECT_TRUE(names_virtual_adapter("tailscale0"));
}

TEST(PlatformClassifiers, WifiSignalPercent)
{
    EXPECT_EQ(wifi_signal_percent(WifiInfo{.signal_dbm = -75}), 50u);
    EXPECT_EQ(wifi_signal_percent(WifiInfo{.signal_dbm = -120}), 0u);
    EXPECT_EQ(wifi_signal_percent(WifiInfo{.signal_dbm = -30}), 100u);
    EXPECT_EQ(wifi_signal_percent(WifiInfo{.signal_dbm = -75, .signal_pct = 87}), 87u);
    EXPECT_EQ(wifi_signal_percent(WifiInfo{}), std::nullopt);
}

} // namespace
} // namespace vessa::diagnosis
