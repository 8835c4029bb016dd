#include "core/net/current_interface.hpp"
#include "core/net/network_info_command.hpp"
#include "core/net/network_interface.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "tests/support/addresses.hpp"

namespace vessa::net {
namespace {

TEST(NetworkInterfaceJson, SnapshotCarriesOnlyTheFiveAdapterKeys)
{
    NetworkInterfaceInfo info{.name = "eth0", .description = "veth", .interface_type = "Wired LAN",
                              .local_ip = "192.168.1.100", .gateway_ip = "192.168.1.1"};
    EXPECT_EQ(json::compact(json::Json(info)),
              R"({"name":"eth0","description":"veth","interfaceType":"Wired LAN","localIp":"192.168.1.100",)"
              R"("gatewayIp":"192.168.1.1"})");
}

TEST(NetworkInterfaceJson, OptionalFieldsAppearWhenSetInDeclaredOrder)
{
    NetworkInterfaceInfo info{.name = "n", .description = "d", .interface_type = "Wwanpp"};
    info.gateway_network = 0;
    info.network_id = 18446744073709551615ULL;
    info.vpn_peers = {"203.0.113.9"};
    info.vpn_dns = {"10.8.0.1"};
    info.cellular = true;
    info.ipv6_only = true;
    EXPECT_EQ(json::compact(json::Json(info)),
              R"({"name":"n","description":"d","interfaceType":"Wwanpp","localIp":"0.0.0.0","gatewayIp":"0.0.0.0",)"
              R"("gatewayNetwork":0,"networkId":18446744073709551615,"vpnPeers":["203.0.113.9"],)"
              R"("vpnDns":["10.8.0.1"],"cellular":true,"ipv6Only":true})");
}

TEST(NetworkInterfaceJson, CellularGatewayState)
{
    struct Case {
        bool cellular;
        const char* gateway;
        std::uint8_t expected;
    };
    for (const auto& c : {Case{false, "10.0.0.1", 0}, Case{true, "10.0.0.1", 1}, Case{true, "fe80::1", 1},
                          Case{true, "0.0.0.0", 2}, Case{true, "::", 2}, Case{true, "", 2}, Case{true, "router", 2}}) {
        NetworkInterfaceInfo info;
        info.cellular = c.cellular;
        info.gateway_ip = c.gateway;
        EXPECT_EQ(cellular_gateway_state(info), c.expected) << c.gateway;
    }
}

TEST(InterfaceTypeLabel, FollowsTheTypeName)
{
    struct Case {
        const char* type_name;
        const char* label;
    };
    for (const auto& c : {Case{"Wireless80211", "Wi-Fi"}, Case{"GigabitEthernet", "Wired LAN"},
                          Case{"Ethernet", "Wired LAN"}, Case{"FastEthernetFx", "Wired LAN"},
                          Case{"Ethernet3Megabit", "Wired LAN"}, Case{"WiFi", "Wi-Fi"}, Case{"IEEE 802.11", "Wi-Fi"},
                          Case{"Tunnel", "Tunnel"}, Case{"Ppp", "Ppp"}, Case{"Wwanpp", "Wwanpp"},
                          Case{"Loopback", "Loopback"}, Case{"Unknown", "Unknown"}}) {
        EXPECT_EQ(interface_type_label(c.type_name), c.label) << c.type_name;
    }
}

TEST(InterfaceInfoFrom, NoDefaultAdapterGivesThePlaceholder)
{
    AdapterSnapshot snapshot;
    snapshot.adapters.push_back(Adapter{.system_name = "lo", .type_name = "Loopback", .up = true});
    const auto info = interface_info_from(snapshot);
    EXPECT_EQ(json::compact(json::Json(info)),
              R"({"name":"Unknown Interface","description":"Unable to detect network adapter",)"
              R"("interfaceType":"Unknown","localIp":"0.0.0.0","gatewayIp":"0.0.0.0"})");
}

TEST(InterfaceInfoFrom, DescribesTheDefaultAdapter)
{
    AdapterSnapshot snapshot;
    snapshot.adapters.push_back(Adapter{.system_name = "lo", .type_name = "Loopback", .up = true,
                                        .ipv4 = {{test::ip("127.0.0.1"), 8}}});
    snapshot.adapters.push_back(Adapter{.system_name = "wlan0",
                                        .friendly_name = "Home Wi-Fi",
                                        .description = "iwlwifi",
                                        .type_name = "Wireless80211",
                                        .up = true,
                                        .ipv4 = {{test::ip("192.168.1.20"), 24}, {test::ip("192.168.1.21"), 24}},
                                        .ipv6 = {{test::ip("fe80::1"), 64}},
                                        .gateway = test::ip("192.168.1.1")});
    snapshot.default_adapter = 1;
    auto info = interface_info_from(snapshot);
    EXPECT_EQ(info.name, "Home Wi-Fi");
    EXPECT_EQ(info.description, "iwlwifi");
    EXPECT_EQ(info.interface_type, "Wi-Fi");
    EXPECT_EQ(info.local_ip, "192.168.1.20");
    EXPECT_EQ(info.gateway_ip, "192.168.1.1");

    // Without alias, description, IPv4 address or gateway the fallbacks show.
    auto& adapter = snapshot.adapters[1];
    adapter.friendly_name.clear();
    adapter.description.clear();
    adapter.ipv4.clear();
    adapter.gateway = test::ip("fe80::1");
    info = interface_info_from(snapshot);
    EXPECT_EQ(info.name, "wlan0");
    EXPECT_EQ(info.description, "wlan0");
    EXPECT_EQ(info.local_ip, "0.0.0.0");
    EXPECT_EQ(info.gateway_ip, "fe80::1");
    adapter.gateway.reset();
    EXPECT_EQ(interface_info_from(snapshot).gateway_ip, "0.0.0.0");
}

TEST(NetworkInfoCommand, AnswersTheStoredSnapshotAndSpawnedSnapshotsArrive)
{
    Runtime runtime({.io_threads = 2, .blocking_threads = 2});
    state::EngineStateInputs inputs;
    inputs.network_interface.name = "at start";
    auto engine = state::make_engine_state(std::move(inputs));
    EXPECT_EQ(runtime.block_on(get_network_info(engine)).name, "at start");

    // The test namespace has only loopback: the snapshot is the placeholder, and it does arrive.
    auto snapshot = runtime.block_on([]() -> boost::asio::awaitable<std::optional<NetworkInterfaceInfo>> {
        auto task = spawn_current_network_interface(co_await boost::asio::this_coro::executor);
        co_return co_await await_current_network_interface(std::move(task));
    }());
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->name, "Unknown Interface");
}

} // namespace
} // namespace vessa::net
