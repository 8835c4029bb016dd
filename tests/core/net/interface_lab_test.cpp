// The adapter reader and everything built on it, on real interface layouts inside lab namespaces:
// veth, bridge, macvlan and tun defaults, IPv6 only, several addresses on one link, and the
// resolver configuration files of a node, systemd-resolved's stub included.
#include <fstream>

#include <sys/mount.h>

#include <gtest/gtest.h>

#include "core/lanscan/lan_network.hpp"
#include "core/net/current_interface.hpp"
#include "core/net/source_address.hpp"
#include "core/resolvers/resolver_test_set.hpp"
#include "core/runtime/runtime.hpp"
#include "platform/net/adapter_reader.hpp"
#include "tests/lab/lab_error.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/addresses.hpp"

namespace vessa::net {
namespace {

using InterfaceLabTest = lab::LabTest;

void run_ip(lab::LabNetwork& lab, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = lab.run_program("client", argv);
    ASSERT_EQ(result.exit_code, 0) << result.output;
}

std::string snapshot_json(lab::LabNetwork& lab, std::string_view node = "client")
{
    return lab.run_in(node, [] { return json::compact(json::Json(current_network_interface())); });
}

json::Json lan_network_command(lab::LabNetwork& lab)
{
    // The runtime's threads are made inside the namespace, so its blocking pool reads this node.
    return lab.run_in("client", [] {
        Runtime runtime({.io_threads = 2, .blocking_threads = 2});
        return runtime.block_on(lanscan::tool_lan_network());
    });
}

// Answers of a fresh table (not the process-wide one, which is 5 s old at most) in the client.
std::vector<IpAddress> source_addresses(lab::LabNetwork& lab, std::vector<IpAddress> destinations)
{
    return lab.run_in("client", [destinations] {
        SourceAddressCache cache([] { return platform::read_adapter_snapshot().value_or(AdapterSnapshot{}); });
        std::vector<IpAddress> chosen;
        for (const auto& destination : destinations) {
            chosen.push_back(cache.local_address_for(destination).address());
        }
        return chosen;
    });
}

TEST_F(InterfaceLabTest, VethDefaultAdapterWithGatewayAndLanProposal)
{
    lab::LabNetwork lab;
    EXPECT_EQ(snapshot_json(lab), R"({"name":"eth0","description":"veth","interfaceType":"Wired LAN",)"
                                  R"("localIp":"192.168.1.100","gatewayIp":"192.168.1.1"})");
    EXPECT_EQ(snapshot_json(lab, "router"), R"({"name":"wan0","description":"veth","interfaceType":"Wired LAN",)"
                                            R"("localIp":"192.168.100.2","gatewayIp":"192.168.100.1"})");
    EXPECT_EQ(json::compact(lan_network_command(lab)),
              R"({"localIp":"192.168.1.100","prefix":24,"gateway":"192.168.1.1","dns":[]})");

    // The name the user gave the link is the one shown.
    run_ip(lab, {"link", "set", "eth0", "alias", "Home LAN"});
    EXPECT_EQ(lab.run_in("client", [] { return current_network_interface().name; }), "Home LAN");

    // The process-wide table, once (it keeps a listing for 5 s).
    auto chosen = lab.run_in("client", [] {
        return std::vector{local_address_for(test::ip("192.168.1.1")), local_address_for(test::ip("8.8.8.8")),
                           local_address_for(test::ip("2606:4700:4700::1111")), local_address_for(test::ip("127.0.0.1"))};
    });
    EXPECT_EQ(chosen[0], boost::asio::ip::udp::endpoint(test::ip("192.168.1.100"), 0));
    EXPECT_EQ(chosen[1].address(), test::ip("192.168.1.100"));
    EXPECT_EQ(chosen[2].address(), test::ip("2001:db8:1::100"));
    EXPECT_EQ(chosen[3], boost::asio::ip::udp::endpoint(test::ip("0.0.0.0"), 0));
}

TEST_F(InterfaceLabTest, SysfsOfTheNodeGivesLinkSpeedAndIsIgnoredWhenItShowsAnotherNamespace)
{
    lab::LabNetwork lab;
    // This process's /sys shows the test namespace, where no eth0 with that index exists.
    auto eth0 = [](const AdapterSnapshot& snapshot) {
        return *std::ranges::find(snapshot.adapters, std::string("eth0"), &Adapter::system_name);
    };
    auto foreign = lab.run_in("client", [&] { return eth0(*platform::read_adapter_snapshot()); });
    EXPECT_FALSE(foreign.link_speed_mbps.has_value());
    EXPECT_EQ(foreign.description, "veth");

    // A sysfs mounted from inside the node shows its links; veth reports 10 Gbit/s.
    auto own = lab.run_in_with_mounts("client", [&] {
        if (::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
            lab::throw_system_error("cannot mount the node's sysfs");
        }
        return eth0(*platform::read_adapter_snapshot());
    });
    EXPECT_EQ(own.link_speed_mbps, 10000U);
    EXPECT_EQ(own.type_name, "Ethernet");
    EXPECT_EQ(own.description, "veth");
}

TEST_F(InterfaceLabTest, BridgeCarriesTheDefaultRoute)
{
    lab::LabNetwork lab;
    run_ip(lab, {"link", "add", "br0", "type", "bridge"});
    run_ip(lab, {"addr", "flush", "dev", "eth0"});
    run_ip(lab, {"link", "set", "eth0", "master", "br0"});
    run_ip(lab, {"addr", "add", "192.168.1.100/24", "dev", "br0"});
    run_ip(lab, {"link", "set", "br0", "up"});
    run_ip(lab, {"route", "replace", "default", "via", "192.168.1.1", "dev", "br0"});
    EXPECT_EQ(snapshot_json(lab), R"({"name":"br0","description":"bridge","interfaceType":"Wired LAN",)"
                                  R"("localIp":"192.168.1.100","gatewayIp":"192.168.1.1"})");
}

TEST_F(InterfaceLabTest, MacvlanCarriesTheDefaultRoute)
{
    lab::LabNetwork lab;
    run_ip(lab, {"link", "add", "mv0", "link", "eth0", "type", "macvlan", "mode", "bridge"});
    run_ip(lab, {"addr", "add", "192.168.1.150/24", "dev", "mv0"});
    run_ip(lab, {"link", "set", "mv0", "up"});
    run_ip(lab, {"route", "replace", "default", "via", "192.168.1.1", "dev", "mv0"});
    EXPECT_EQ(snapshot_json(lab), R"({"name":"mv0","description":"macvlan","interfaceType":"Wired LAN",)"
                                  R"("localIp":"192.168.1.150","gatewayIp":"192.168.1.1"})");
    EXPECT_EQ(json::compact(lan_network_command(lab)),
              R"({"localIp":"192.168.1.150","prefix":24,"gateway":"192.168.1.1","dns":[]})");
}

TEST_F(InterfaceLabTest, TunDefaultRouteWithoutGateway)
{
    lab::LabNetwork lab;
    run_ip(lab, {"tuntap", "add", "dev", "tun0", "mode", "tun"});
    run_ip(lab, {"addr", "add", "10.8.0.2/24", "dev", "tun0"});
    run_ip(lab, {"link", "set", "tun0", "up"});
    run_ip(lab, {"route", "replace", "default", "dev", "tun0"});
    EXPECT_EQ(snapshot_json(lab), R"({"name":"tun0","description":"tun","interfaceType":"Tunnel",)"
                                  R"("localIp":"10.8.0.2","gatewayIp":"0.0.0.0"})");
    EXPECT_EQ(json::compact(lan_network_command(lab)),
              R"({"localIp":"10.8.0.2","prefix":24,"gateway":"","dns":[]})");
    // The LAN stays reachable from its own address; everything else leaves from the tunnel's.
    EXPECT_EQ(source_addresses(lab, {test::ip("192.168.1.1"), test::ip("10.8.0.1"), test::ip("203.0.113.5")}),
              (std::vector{test::ip("192.168.1.100"), test::ip("10.8.0.2"), test::ip("10.8.0.2")}));
}

TEST_F(InterfaceLabTest, Ipv6OnlyNetworkHasNoDefaultAdapter)
{
    lab::LabNetwork lab;
    run_ip(lab, {"-4", "addr", "flush", "dev", "eth0"});
    run_ip(lab, {"-6", "route", "replace", "default", "via", "2001:db8:1::1", "dev", "eth0"});
    // Without an IPv4 route to 1.1.1.1 the default adapter cannot be found.
    EXPECT_EQ(snapshot_json(lab), R"({"name":"Unknown Interface","description":"Unable to detect network adapter",)"
                                  R"("interfaceType":"Unknown","localIp":"0.0.0.0","gatewayIp":"0.0.0.0"})");
    EXPECT_EQ(lan_network_command(lab), json::Json(nullptr));
    auto adapters = lab.run_in("client", [] { return *platform::read_adapter_snapshot(); });
    auto eth0 = std::ranges::find(adapters.adapters, std::string("eth0"), &Adapter::system_name);
    ASSERT_NE(eth0, adapters.adapters.end());
    EXPECT_EQ(eth0->gateway, test::ip("2001:db8:1::1")); // the IPv6 default route's next hop
    EXPECT_EQ(source_addresses(lab, {test::ip("2001:db8:1::1"), test::ip("2606:4700:4700::1111"), test::ip("8.8.8.8")}),
              (std::vector{test::ip("2001:db8:1::100"), test::ip("::"), test::ip("0.0.0.0")}));
}

TEST_F(InterfaceLabTest, SeveralAddressesOnOneLinkLongestPrefixAndLaterEntry)
{
    lab::LabNetwork lab;
    run_ip(lab, {"addr", "add", "10.0.0.5/8", "dev", "eth0"});
    run_ip(lab, {"addr", "add", "10.1.0.5/16", "dev", "eth0"});
    run_ip(lab, {"addr", "add", "192.168.1.101/24", "dev", "eth0"}); // a secondary, listed last
    EXPECT_EQ(lab.run_in("client", [] { return current_network_interface().local_ip; }), "192.168.1.100");
    EXPECT_EQ(json::compact(lan_network_command(lab)),
              R"({"localIp":"192.168.1.100","prefix":24,"gateway":"192.168.1.1","dns":[]})");
    EXPECT_EQ(source_addresses(lab, {test::ip("192.168.1.1"), test::ip("10.1.2.3"), test::ip("10.2.3.4"), test::ip("8.8.8.8"),
                                     test::ip("127.0.0.1"), test::ip("2001:db8:1::1"), test::ip("2001:4860:4860::8888")}),
              (std::vector{test::ip("192.168.1.101"), test::ip("10.1.0.5"), test::ip("10.0.0.5"), test::ip("192.168.1.100"),
                           test::ip("0.0.0.0"), test::ip("2001:db8:1::100"), test::ip("2001:db8:1::100")}));
}

TEST_F(InterfaceLabTest, SystemResolversFromTheNodesResolvConf)
{
    auto topology = lab::home_topology();
    topology.node("client").resolv_conf = "search lan\nnameserver 192.168.1.1\nnameserver 1.1.1.1\nnameserver 192.168.1.1\n";
    lab::LabNetwork configured(topology);
    auto listed = configured.run_in_with_mounts("client", [] {
        const auto servers = resolvers::system_dns_servers();
        const auto set = resolvers::resolver_test_set(servers, resolvers::router_address(current_network_interface()));
        std::string text;
        for (const auto& server : set) {
            text += json::compact(json::Json(server)) + "\n";
        }
        return text;
    });
    EXPECT_EQ(listed, R"({"name":"This device's DNS","address":"192.168.1.1","kind":"system"}
{"name":"This device's DNS","address":"1.1.1.1","kind":"system"}
{"name":"Google","address":"8.8.8.8","kind":"public"}
{"name":"Quad9","address":"9.9.9.9","kind":"public"}
{"name":"OpenDNS","address":"208.67.222.222","kind":"public"}
)");
}

TEST_F(InterfaceLabTest, ResolvedStubIsReplacedByItsUpstreamServers)
{
    auto topology = lab::home_topology();
    topology.node("client").resolv_conf =
        "# This is /run/systemd/resolve/stub-resolv.conf managed by man:systemd-resolved(8).\n"
        "nameserver 127.0.0.53\noptions edns0 trust-ad\nsearch .\n";
    lab::LabNetwork lab(topology);

    // A /run of the test's own, holding resolved's upstream list, over the node's /run.
    test::TempDir run;
    std::filesystem::create_directories(run.path() / "systemd/resolve");
    std::ofstream(run.path() / "systemd/resolve/resolv.conf") << "nameserver 192.168.1.1\nnameserver 2001:db8:1::1\n";
    auto entry = lab.entry("client", true);
    entry.mounts.push_back({run.path(), "/run"});
    auto servers = lab::run_in_namespace(entry, [] { return resolvers::system_dns_servers(); });
    EXPECT_EQ(servers, (std::vector{test::ip("192.168.1.1"), test::ip("2001:db8:1::1")}));

    // Without the upstream list the stub itself is the resolver.
    test::TempDir empty_run;
    entry.mounts.back().source = empty_run.path();
    auto stub_only = lab::run_in_namespace(entry, [] { return resolvers::system_dns_servers(); });
    EXPECT_EQ(stub_only, (std::vector{test::ip("127.0.0.53")}));
}

TEST_F(InterfaceLabTest, UnreadableResolverConfigurationGivesNoSystemServers)
{
    lab::LabNetwork lab;
    test::TempDir empty;
    auto entry = lab.entry("client", true);
    entry.mounts.push_back({empty.path(), "/etc"});
    auto servers = lab::run_in_namespace(entry, [] { return resolvers::system_dns_servers(); });
    EXPECT_TRUE(servers.empty());
}

} // namespace
} // namespace vessa::net
