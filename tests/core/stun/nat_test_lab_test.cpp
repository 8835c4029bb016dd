// The NAT type test from the lab's client through the home router, whose nftables rules play each
// kind of address translation, to a behaviour-discovery STUN server on two addresses and two ports
// ("google": 8.8.8.8 and 8.8.4.4, ports 19302 and 19303) and a plain one ("cloudflare": 1.1.1.1).
#include "core/runtime/runtime.hpp"
#include "core/stun/nat_test.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_stun_server.hpp"

#include <gtest/gtest.h>

namespace vessa::stun {
namespace {

const std::string kMasquerade =
    "  chain post { type nat hook postrouting priority srcnat; policy accept; oifname \"wan0\" masquerade; }\n";

// Every kind of translation the test tells apart, as router rules.
struct NatKind {
    const char* name;
    std::string rules;
    bool translated = true;
    const char* mapping;
    const char* filtering;
    const char* nat_type;
};

const NatKind kKinds[] = {
    {"no_nat", "", false, "independent", "independent", "full_cone"},
    {"full_cone",
     "table ip vessa_nat {\n" + kMasquerade +
         "  chain pre { type nat hook prerouting priority dstnat; policy accept;\n"
         "    iifname \"wan0\" udp dport 1024-65535 dnat to 192.168.1.100; }\n}\n",
     true, "independent", "independent", "full_cone"},
    {"restricted_cone",
     "table ip vessa_nat {\n"
     "  set contacted { type ipv4_addr; flags dynamic; }\n"
     "  chain passing { type filter hook forward priority 0; policy accept; oifname \"wan0\" add @contacted { ip daddr }; }\n" +
         kMasquerade +
         "  chain pre { type nat hook prerouting priority dstnat; policy accept;\n"
         "    iifname \"wan0\" ip saddr @contacted udp dport 1024-65535 dnat to 192.168.1.100; }\n}\n",
     true, "independent", "address_dependent", "restricted_cone"},
    {"port_restricted_cone", "table ip vessa_nat {\n" + kMasquerade + "}\n", true, "independent",
     "address_port_dependent", "port_restricted_cone"},
    {"address_dependent_mapping",
     "table ip vessa_nat {\n"
     "  chain post { type nat hook postrouting priority srcnat; policy accept;\n"
     "    oifname \"wan0\" meta l4proto udp ip daddr 8.8.8.8 snat to 192.168.100.2:40001;\n"
     "    oifname \"wan0\" meta l4proto udp ip daddr 8.8.4.4 snat to 192.168.100.2:40002;\n"
     "    oifname \"wan0\" meta l4proto udp ip daddr 1.1.1.1 snat to 192.168.100.2:40003;\n"
     "    oifname \"wan0\" masquerade; }\n}\n",
     true, "address_dependent", "address_port_dependent", "symmetric"},
    {"symmetric",
     "table ip vessa_nat {\n"
     "  chain post { type nat hook postrouting priority srcnat; policy accept; oifname \"wan0\" masquerade fully-random; }\n}\n",
     true, "address_port_dependent", "address_port_dependent", "symmetric"},
    // The third mapping test gets no answer: nothing tells whether the port matters.
    {"third_mapping_test_lost",
     "table ip vessa_nat {\n"
     "  chain passing { type filter hook forward priority 0; policy accept; ip daddr 8.8.4.4 udp dport 19303 drop; }\n"
     "  chain post { type nat hook postrouting priority srcnat; policy accept; oifname \"wan0\" masquerade fully-random; }\n}\n",
     true, "unknown", "address_port_dependent", "unknown"},
};

class NatTestLab : public lab::LabTest {
protected:
    NatReport run(const std::string& router_rules, bool other_ignores_change = false, bool names_resolve = true)
    {
        auto topology = lab::home_topology();
        topology.node("router").nftables = router_rules;
        lab.emplace(topology);
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            names_resolve ? std::vector<std::string>{"stun.l.google.com. 300 IN A 8.8.8.8", "stun.cloudflare.com. 300 IN A 1.1.1.1"}
                          : std::vector<std::string>{"other.example. 300 IN A 192.0.2.1"});
        lab->start_server<lab::FakeStunServer>("google",
            lab::StunServerSettings{.address = "8.8.8.8", .port = 19302, .other_address = "8.8.4.4",
                                    .other_port = 19303, .ignore_change = other_ignores_change});
        lab->start_server<lab::FakeStunServer>("cloudflare", lab::StunServerSettings{.address = "1.1.1.1", .port = 3478});
        return lab->run_in_with_mounts("client", [] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(nat_test("192.168.1.100", kPublicStunServers));
        });
    }

    std::optional<lab::LabNetwork> lab;
};

class NatKindLabTest : public NatTestLab, public testing::WithParamInterface<NatKind> {};

TEST_P(NatKindLabTest, KindIsRecognised)
{
    const NatKind& kind = GetParam();
    const auto report = run(kind.rules);
    EXPECT_EQ(report.error, std::nullopt);
    ASSERT_TRUE(report.mapping);
    EXPECT_EQ(nat_mapping_name(*report.mapping), kind.mapping);
    ASSERT_TRUE(report.filtering);
    EXPECT_EQ(nat_filtering_name(*report.filtering), kind.filtering);
    EXPECT_EQ(report.nat_type, kind.nat_type);
    EXPECT_TRUE(report.rfc5780);
    EXPECT_EQ(report.mapped_ip, kind.translated ? "192.168.100.2" : "192.168.1.100");
    EXPECT_FALSE(report.ip_differs);
    EXPECT_FALSE(report.mapped_cgnat);
    ASSERT_EQ(report.servers.size(), 2u);
    EXPECT_EQ(report.servers[0].host, "stun.l.google.com:19302");
    EXPECT_TRUE(report.servers[0].rfc5780);
    EXPECT_FALSE(report.servers[1].rfc5780);
    ASSERT_TRUE(report.servers[0].mapped);
    EXPECT_EQ(*report.servers[0].mapped, *report.mapped_ip + ":" + std::to_string(*report.mapped_port));
    ASSERT_TRUE(report.servers[0].ms);
    EXPECT_GE(*report.servers[0].ms, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Router, NatKindLabTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<NatKind>& info) { return std::string(info.param.name); });

using NatTestLabTest = NatTestLab;

TEST_F(NatTestLabTest, ServerIgnoringChangeRequestsDoesNotMakeAFullCone)
{
    // It answers a change request from the address it was asked at: that answer proves nothing
    // about which outside senders the router lets in.
    const auto report = run("table ip vessa_nat {\n" + kMasquerade + "}\n", true);
    EXPECT_EQ(report.filtering, NatFiltering::address_port_dependent);
    EXPECT_EQ(report.nat_type, "port_restricted_cone");
}

TEST_F(NatTestLabTest, NoUdpPathIsUdpBlocked)
{
    const auto report = run("table ip vessa_nat {\n"
                            "  chain passing { type filter hook forward priority 0; policy accept; meta l4proto udp drop; }\n}\n");
    EXPECT_EQ(report.error, "udp_blocked");
    ASSERT_EQ(report.servers.size(), 2u);
    for (const auto& server : report.servers) {
        EXPECT_EQ(server.mapped, std::nullopt);
        EXPECT_EQ(server.ms, std::nullopt);
    }
    EXPECT_EQ(report.nat_type, std::nullopt);
    EXPECT_EQ(report.mapping, std::nullopt);
    EXPECT_EQ(json::compact(report.to_json()).substr(0, 22), R"({"error":"udp_blocked")");
    EXPECT_EQ(report.error_detail, "no answer from stun.l.google.com and stun.cloudflare.com");
}

TEST_F(NatTestLabTest, NamesThatDoNotResolveAreNamed)
{
    const auto report = run("table ip vessa_nat {\n" + kMasquerade + "}\n", false, false);
    EXPECT_EQ(report.error, "udp_blocked");
    EXPECT_EQ(report.error_detail, "the names stun.l.google.com and stun.cloudflare.com did not resolve");
    const auto json = report.to_json();
    EXPECT_EQ(json["errorDetail"], "the names stun.l.google.com and stun.cloudflare.com did not resolve");
}

} // namespace
} // namespace vessa::stun
