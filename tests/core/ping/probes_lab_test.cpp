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
#include "tests/support/timed_call.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;

const RuntimeOptions test_runtime{.io_threads = 4, .blocking_threads = 4};
using lab::Impairment;
using lab::LabNetwork;
using lab::TcpListener;

using ProbesLabTest = lab::LabTest;

// The limit of a probe that must be answered: far past any answer across the lab, so that a busy
// machine does not turn an answer into a time-out.
constexpr auto probes_lab_answer_limit = std::chrono::seconds(30);

// A probe's answer, and how long the call took: the answer was measured within it.
using ProbesLabTimedAnswer = test::Timed<std::optional<double>>;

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
            std::vector<ProbesLabTimedAnswer> times;
            for (const char* target : {"1.1.1.1", "2606:4700:4700::1111"}) {
                runtime.block_on(icmp_ping(clients, *parse_ip(target), 5, 0, probes_lab_answer_limit));
                for (std::uint16_t sequence = 1; sequence <= 5; ++sequence) {
                    times.push_back(test::timed(
                        [&] { return runtime.block_on(icmp_ping(clients, *parse_ip(target), 5, sequence, probes_lab_answer_limit)); }));
                }
            }
            return times;
        });
        for (const auto& time : times) {
            ASSERT_TRUE(time.result) << (datagram ? "datagram" : "raw");
            EXPECT_GE(*time.result, 20.0);
            EXPECT_LE(*time.result, time.took_ms + test::kStampSlackMs);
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
        const auto echo = runtime.block_on(quick_ping(clients, google, 1, 1));
        return std::pair(echo, test::timed([&] { return runtime.block_on(tcp_fallback_ping(google, probes_lab_answer_limit)); }));
    });
    EXPECT_FALSE(echo);
    ASSERT_TRUE(connect.result);
    EXPECT_GE(*connect.result, 20.0);
    EXPECT_LE(*connect.result, connect.took_ms);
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
            runtime.block_on(icmp_ping(clients, *parse_ip("8.8.8.8"), 1, 1, probes_lab_answer_limit)));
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
        std::vector<ProbesLabTimedAnswer> times;
        for (int round = 0; round < 3; ++round) {
            times.push_back(test::timed([&] { return runtime.block_on(http_ping(target)); }));
        }
        return times;
    });
    for (std::size_t round = 0; round < times.size(); ++round) {
        const auto& time = times[round];
        ASSERT_TRUE(time.result) << round;
        EXPECT_GE(*time.result, 20.0) << round;
        // The first call connects first, across the line and back: at least 20 ms of it before the
        // request's clock starts, so the connect is not counted when the answer leaves that out.
        const double connect = round == 0 ? 20.0 : 0.0;
        EXPECT_LE(*time.result, time.took_ms - connect) << round;
    }
}

} // namespace
} // namespace vessa
