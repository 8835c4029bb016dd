// The IPv4 and IPv6 test on lab networks: dual stack, IPv4 only, IPv6 dropped by the home router,
// and an IPv6-only client behind a DNS64 resolver. The CDN's trace endpoint answers on 1.1.1.1 and
// 2606:4700:4700::1111, the IPv6-only test host on google's 2001:4860:4860::8888.
#include "core/iptest/ip_test.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_web_page_server.hpp"
#include "tests/lab/servers/https_trace_server.hpp"
#include "tests/lab/servers/tcp_listener.hpp"
#include "tests/support/trust_anchors_parsed.hpp"

#include <gtest/gtest.h>

namespace vessa::iptest {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kZone = {
    "one.one.one.one. 300 IN A 1.1.1.1",
    "one.one.one.one. 300 IN AAAA 2606:4700:4700::1111",
    "ipv6.google.com. 300 IN AAAA 2001:4860:4860::8888",
};

class IpTestLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        test::parse_trust_anchors_now();
    }

    // Builds the lab and its servers; `dns_address` is where the client's resolver listens.
    void build(lab::Topology topology, std::vector<std::string> zone = kZone, const std::string& dns_address = "192.168.1.1")
    {
        lab.emplace(topology);
        lab->start_server<lab::FakeDnsServer>("router", dns_address, std::move(zone));
        auto& v4 = lab->start_server<lab::HttpsTraceServer>("cloudflare", lab->trust().issue({"one.one.one.one", "1.1.1.1"}),
                                                            "1.1.1.1");
        v4.set_default_reply({.body = "ip=203.0.113.7\nloc=DE\n"});
        auto& v6 = lab->start_server<lab::HttpsTraceServer>("cloudflare",
            lab->trust().issue({"one.one.one.one", "2606:4700:4700::1111"}), "2606:4700:4700::1111");
        v6.set_default_reply({.body = "ip=2001:db8:d0c::7\nloc=NL\n"});
        v6.set_reply("one.one.one.one", {.body = "ip=2001:db8:d0c::8\nloc=FR\n"});
    }

    IpReport run()
    {
        return lab->run_in_with_mounts("client", [] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
            return runtime.block_on(ip_test(IpTestTargets{}));
        });
    }

    std::optional<lab::LabNetwork> lab;
};

TEST_F(IpTestLabTest, DualStackWorks)
{
    build(lab::home_topology());
    lab->start_server<lab::FakeWebPageServer>("google", "2001:4860:4860::8888", 80, lab::FakePage{.status = 200});
    const auto report = run();
    EXPECT_EQ(report.public_v4, "203.0.113.7");
    EXPECT_EQ(report.public_v4_country, "DE");
    EXPECT_EQ(report.public_v6, "2001:db8:d0c::7");
    EXPECT_EQ(report.public_v6_country, "NL");
    EXPECT_EQ(report.global_v6, "2001:db8:1::100");
    EXPECT_TRUE(report.aaaa);
    EXPECT_EQ(report.aaaa_count, 1u);
    EXPECT_EQ(report.v6_endpoint, "ok");
    EXPECT_EQ(report.v6_http_status, 200);
    ASSERT_TRUE(report.v6_connect_ms);
    EXPECT_GE(*report.v6_connect_ms, 0.0);
    EXPECT_EQ(report.dns64_prefix, std::nullopt);
    EXPECT_EQ(report.ipv6, "working");
}

TEST_F(IpTestLabTest, HostThatSaysNothingStillProvesTheRoute)
{
    build(lab::home_topology());
    lab->start_server<lab::TcpListener>("google", "2001:4860:4860::8888", 80, false);
    const auto report = run();
    EXPECT_EQ(report.v6_endpoint, "no_http");
    EXPECT_EQ(report.v6_http_status, std::nullopt);
    EXPECT_EQ(report.ipv6, "working");
}

TEST_F(IpTestLabTest, Ipv4OnlyNetworkResolvesButCannotConnect)
{
    auto topology = lab::home_topology();
    topology.link("lan").a.addresses = {"192.168.1.100/24"};
    topology.node("client").routes = {"default via 192.168.1.1"};
    build(topology);
    const auto report = run();
    EXPECT_EQ(report.public_v4, "203.0.113.7");
    EXPECT_EQ(report.public_v6, std::nullopt);
    EXPECT_EQ(report.global_v6, std::nullopt);
    EXPECT_TRUE(report.aaaa);
    EXPECT_EQ(report.v6_endpoint, "connect_failed");
    EXPECT_EQ(report.ipv6, "dns_only");
}

TEST_F(IpTestLabTest, RouterDroppingIpv6IsNoRoute)
{
    auto topology = lab::home_topology();
    topology.node("router").nftables =
        "table ip6 vessa_lab {\n  chain passing { type filter hook forward priority 0; policy drop; }\n}\n";
    build(topology);
    const auto start = std::chrono::steady_clock::now();
    const auto report = run();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_EQ(report.public_v4, "203.0.113.7");
    EXPECT_EQ(report.public_v6, std::nullopt);
    EXPECT_EQ(report.global_v6, "2001:db8:1::100");
    EXPECT_EQ(report.v6_endpoint, "connect_timeout");
    EXPECT_EQ(report.ipv6, "no_route");
}

TEST_F(IpTestLabTest, Ipv6OnlyClientBehindDns64)
{
    auto topology = lab::home_topology();
    topology.link("lan").a.addresses = {"2001:db8:1::100/64"};
    topology.node("client").routes = {"default via 2001:db8:1::1"};
    topology.node("client").resolv_conf = "nameserver 2001:db8:1::1\n";
    auto zone = kZone;
    zone.push_back("ipv4only.arpa. 300 IN AAAA 64:ff9b::c000:aa");
    zone.push_back("ipv4only.arpa. 300 IN AAAA 64:ff9b::c000:ab");
    build(topology, zone, "2001:db8:1::1");
    lab->start_server<lab::FakeWebPageServer>("google", "2001:4860:4860::8888", 80, lab::FakePage{.status = 204});
    const auto report = run();
    EXPECT_EQ(report.public_v4, std::nullopt);
    EXPECT_EQ(report.public_v4_isp, std::nullopt);
    EXPECT_EQ(report.public_v6, "2001:db8:d0c::7");
    EXPECT_EQ(report.global_v6, "2001:db8:1::100");
    EXPECT_EQ(report.v6_http_status, 204);
    EXPECT_EQ(report.dns64_prefix, "64:ff9b::/96");
    EXPECT_EQ(report.ipv6, "working");
}

} // namespace
} // namespace vessa::iptest
