// The asynchronous probes across the lab: echo round trips against a configured link delay over
// both families, a host that filters ICMP but accepts TCP on 443, a client that may open no ICMP
// socket at all, and the HTTP probe over a delayed link.
#include "core/ping/probes.hpp"

#include <gtest/gtest.h>

#include "core/ping/http_ping.hpp"
#include "core/ping/system_echo.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/tcp_listener.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/load_allowance.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;

const RuntimeOptions test_runtime{.io_threads = 4, .blocking_threads = 4};
using lab::Impairment;
using lab::LabNetwork;
using lab::TcpListener;

using ProbesLabTest = lab::LabTest;

lab::Topology delayed_line()
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = Impairment{.a_to_b = {.delay = 10ms}, .b_to_a = {.delay = 10ms}};
    return topology;
}

TEST_F(ProbesLabTest, EchoRoundTripsMeasureTheLinkDelayOnBothFamiliesAndKinds)
{
    LabNetwork network(delayed_line());
    for (bool datagram : {false, true}) {
        const auto times = network.run_in("client", [datagram] {
            if (datagram) {
                EXPECT_TRUE(testing::drop_net_raw());
            }
            Runtime runtime(test_runtime);
            const IcmpClients clients = create_icmp_clients(runtime.executor());
            EXPECT_TRUE(clients.v4 && clients.v6);
            std::vector<std::optional<double>> times;
            for (const char* target : {"1.1.1.1", "2606:4700:4700::1111"}) {
                runtime.block_on(icmp_ping(clients, *parse_ip(target), 5, 0, 1s));
                for (std::uint16_t sequence = 1; sequence <= 5; ++sequence) {
                    times.push_back(runtime.block_on(icmp_ping(clients, *parse_ip(target), 5, sequence, 1s)));
                }
            }
            return times;
        });
        for (const auto& time : times) {
            ASSERT_TRUE(time) << (datagram ? "datagram" : "raw");
            EXPECT_GE(*time, 20.0);
            EXPECT_LE(*time, 20.0 + test::kLoadAllowanceMs);
        }
    }
}

TEST_F(ProbesLabTest, FilteredIcmpWithATcpListenerAnswersOnlyTheConnect)
{
    auto topology = delayed_line();
    topology.node("google").nftables = lab::drop_echo_requests;
    LabNetwork network(topology);
    network.start_server<TcpListener>("google", "8.8.8.8", 443, false);
    const auto [echo, connect] = network.run_in("client", [] {
        Runtime runtime(test_runtime);
        const IcmpClients clients = create_icmp_clients(runtime.executor());
        const auto google = *parse_ip("8.8.8.8");
        return std::pair(runtime.block_on(quick_ping(clients, google, 1, 1)), runtime.block_on(tcp_fallback_ping(google, 1s)));
    });
    EXPECT_FALSE(echo);
    ASSERT_TRUE(connect);
    EXPECT_GE(*connect, 20.0);
    EXPECT_LE(*connect, 20.0 + test::kLoadAllowanceMs);
}

TEST_F(ProbesLabTest, WithoutAnyIcmpSocketProbesFallBackToTcp)
{
    auto topology = delayed_line();
    topology.node("client").ping_group_range.reset();
    topology.node("google").nftables = lab::drop_echo_requests;
    LabNetwork network(topology);
    network.start_server<TcpListener>("google", "8.8.8.8", 443, false);
    const auto [available, has_client, answer] = network.run_in("client", [] {
        EXPECT_TRUE(testing::drop_net_raw());
        Runtime runtime(test_runtime);
        const IcmpClients clients = create_icmp_clients(runtime.executor());
        const bool available = icmp_send_echo(*parse_ip("8.8.8.8"), PingOptions{}).has_value();
        return std::tuple(available, clients.v4 || clients.v6,
            runtime.block_on(quick_ping(clients, *parse_ip("8.8.8.8"), 1, 1)));
    });
    EXPECT_FALSE(available);
    EXPECT_FALSE(has_client);
    ASSERT_TRUE(answer);
    EXPECT_GE(*answer, 20.0);
}

TEST_F(ProbesLabTest, HttpProbeOverADelayedLinkCountsOneRoundTripAfterTheConnect)
{
    LabNetwork network(delayed_line());
    network.start_server<TcpListener>("cloudflare", "1.1.1.1", 80, true);
    const auto times = network.run_in("client", [] {
        Runtime runtime(test_runtime);
        HttpPingTarget target(*parse_ip("1.1.1.1"));
        std::vector<std::optional<double>> times;
        for (int round = 0; round < 3; ++round) {
            times.push_back(runtime.block_on(http_ping(target)));
        }
        return times;
    });
    for (const auto& time : times) {
        ASSERT_TRUE(time);
        EXPECT_GE(*time, 20.0);
        EXPECT_LT(*time, 20.0 + test::kLoadAllowanceMs);
    }
}

} // namespace
} // namespace vessa
