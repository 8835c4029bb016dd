// The system echo across the lab's routers, with raw sockets (the client's ping_group_range is
// closed), with datagram sockets (the thread that echoes also drops CAP_NET_RAW) and through the
// ICMP helper (both: closed range, no CAP_NET_RAW): delays and loss on a link, TTL-limited echoes
// answered by each hop, a router's "unreachable", a link with a small MTU, and a host that drops
// echoes. Every kind gives the same results.
#include <optional>

#include "core/ping/system_echo.hpp"

#include <gtest/gtest.h>

#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/installed_broker.hpp"
#include "tests/support/timed_call.hpp"

namespace vessa::platform {
namespace {

using namespace std::chrono_literals;
using lab::Impairment;
using lab::LabNetwork;

const Ipv4Address cloudflare = parse_ip("1.1.1.1")->to_v4();

// The time-out of an echo that must be answered: far past any answer across the lab, so that a busy
// machine does not turn an answer into a time-out.
constexpr std::uint32_t system_echo_lab_answer_limit_ms = 30'000;

class SystemEchoLabTest : public lab::LabTest, public ::testing::WithParamInterface<IcmpSocketKind> {
protected:
    // The lab for this variant: the handle takes a datagram socket wherever the system allows
    // one, so the raw and brokered variants close the client's ping_group_range.
    static lab::Topology for_kind(lab::Topology topology)
    {
        if (GetParam() != IcmpSocketKind::datagram) {
            topology.node("client").ping_group_range.reset();
        }
        return topology;
    }

    // Runs `fn` on a thread of the client node; for the datagram and brokered variants that
    // thread cannot open raw sockets, and the brokered one has the helper.
    template <class Fn>
    auto on_client(LabNetwork& network, Fn fn)
    {
        const IcmpSocketKind kind = GetParam();
        return network.run_in("client", [kind, fn] {
            if (kind != IcmpSocketKind::raw) {
                EXPECT_TRUE(testing::drop_net_raw());
            }
            std::optional<test::InstalledBroker> broker;
            if (kind == IcmpSocketKind::brokered) {
                broker.emplace();
            }
            auto handle = open_icmp_handle();
            EXPECT_TRUE(handle && handle->kind() == kind);
            // The first echo resolves the neighbours on the way.
            icmp_send_echo(IpAddress(cloudflare), PingOptions{});
            return fn();
        });
    }
};

TEST_P(SystemEchoLabTest, RoundTripsMeasureTheLinkDelay)
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = Impairment{.a_to_b = {.delay = 10ms}, .b_to_a = {.delay = 10ms}};
    LabNetwork network(for_kind(topology));
    const auto outcomes = on_client(network, [] {
        std::vector<test::Timed<std::optional<EchoOutcome>>> all;
        for (int echo = 0; echo < 10; ++echo) {
            all.push_back(
                test::timed([] { return icmp_send_echo(IpAddress(cloudflare), PingOptions{.timeout_ms = system_echo_lab_answer_limit_ms}); }));
        }
        return all;
    });
    for (const auto& [answer, took_ms] : outcomes) {
        ASSERT_TRUE(answer);
        const EchoOutcome& outcome = *answer;
        ASSERT_TRUE(outcome.rtt_ms);
        EXPECT_GE(*outcome.rtt_ms, 20.0);
        EXPECT_LE(*outcome.rtt_ms, took_ms + test::kStampSlackMs);
        EXPECT_EQ(outcome.from, "1.1.1.1");
        EXPECT_EQ(outcome.bytes, 64u);
        // Six hops from the client: five routers took one off the host's 64.
        EXPECT_EQ(outcome.ttl, 59);
        EXPECT_FALSE(outcome.error);
    }
}

TEST_P(SystemEchoLabTest, KeptHandlePassesOverTheLateAnswerOfAnEarlierEcho)
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = Impairment{.a_to_b = {.delay = 75ms}, .b_to_a = {.delay = 75ms}};
    LabNetwork network(for_kind(topology));
    const auto [late, next] = on_client(network, [] {
        auto handle = open_icmp_handle();
        EXPECT_TRUE(handle);
        // Times out at 100 ms; its answer arrives 50 ms into the next echo, which must wait for its own.
        const auto late = *icmp_send_echo(*handle, IpAddress(cloudflare), PingOptions{.timeout_ms = 100});
        const auto next = *icmp_send_echo(*handle, IpAddress(cloudflare), PingOptions{.timeout_ms = system_echo_lab_answer_limit_ms});
        return std::pair(late, next);
    });
    EXPECT_EQ(late.error, EchoError::timeout);
    ASSERT_TRUE(next.rtt_ms);
    EXPECT_GE(*next.rtt_ms, 150.0);
    EXPECT_EQ(next.from, "1.1.1.1");
}

TEST_P(SystemEchoLabTest, LossyLinkLosesSomeEchoesAsTimeOuts)
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = Impairment{.a_to_b = {.loss = 0.5}, .seed = 7};
    LabNetwork network(for_kind(topology));
    const auto outcomes = on_client(network, [] {
        std::vector<EchoOutcome> all;
        for (int echo = 0; echo < 40; ++echo) {
            all.push_back(*icmp_send_echo(IpAddress(cloudflare), PingOptions{.timeout_ms = 1000}));
        }
        return all;
    });
    int answered = 0;
    for (const EchoOutcome& outcome : outcomes) {
        if (outcome.rtt_ms) {
            ++answered;
        } else {
            EXPECT_EQ(outcome.error, EchoError::timeout);
            EXPECT_FALSE(outcome.from);
        }
    }
    EXPECT_GE(answered, 8);
    EXPECT_LE(answered, 32);
}

TEST_P(SystemEchoLabTest, EachHopAnswersItsTtlAndTheTraceEndsAtTheDestination)
{
    LabNetwork network(for_kind(lab::home_topology()));
    const auto [first, third, hops] = on_client(network, [] {
        const auto first = *icmp_send_echo(IpAddress(cloudflare), PingOptions{.ttl = 1});
        const auto third = *icmp_send_echo(IpAddress(cloudflare), PingOptions{.ttl = 3});
        std::vector<TracerouteHop> hops;
        CancelFlag cancel;
        EXPECT_TRUE(trace_hops(cloudflare, [&](const TracerouteHop& hop) { hops.push_back(hop); return true; }, cancel));
        return std::tuple(first, third, hops);
    });
    EXPECT_EQ(first.error, EchoError::ttl_expired);
    EXPECT_EQ(first.from, "192.168.1.1");
    EXPECT_FALSE(first.rtt_ms);
    EXPECT_EQ(third.error, EchoError::ttl_expired);
    EXPECT_EQ(third.from, "100.64.0.1");

    const std::vector<std::string> expected{"192.168.1.1", "192.168.100.1", "100.64.0.1", "10.255.0.1", "198.18.0.1",
        "1.1.1.1"};
    ASSERT_EQ(hops.size(), expected.size());
    for (std::size_t index = 0; index < hops.size(); ++index) {
        EXPECT_EQ(hops[index].ttl, index + 1);
        EXPECT_EQ(hops[index].ip, expected[index]);
        EXPECT_TRUE(hops[index].rtt_ms);
        EXPECT_EQ(hops[index].reached, index + 1 == hops.size());
    }
}

TEST_P(SystemEchoLabTest, RouterWithoutARouteAnswersUnreachable)
{
    auto topology = lab::home_topology();
    topology.node("internet").routes.push_back("unreachable 203.0.113.128/25");
    LabNetwork network(for_kind(topology));
    const auto [outcome, hop] = on_client(network, [] {
        const auto target = *parse_ip("203.0.113.200");
        const auto outcome = *icmp_send_echo(target, PingOptions{});
        auto handle = open_icmp_handle();
        return std::pair(outcome, hop_echo(*handle, target.to_v4(), 10));
    });
    EXPECT_EQ(outcome.error, EchoError::unreachable);
    EXPECT_EQ(outcome.from, "198.18.0.1");
    EXPECT_FALSE(outcome.rtt_ms);
    EXPECT_FALSE(hop.ip);
    EXPECT_FALSE(hop.reached);
}

TEST_P(SystemEchoLabTest, SmallMtuLinkAnswersTooBigEveryTime)
{
    auto topology = lab::home_topology();
    topology.link("transit").mtu = 1280;
    LabNetwork network(for_kind(topology));
    const auto [first, second, fragmented, mtu] = on_client(network, [] {
        const PingOptions large{.size = 1400, .dont_fragment = true};
        const auto first = *icmp_send_echo(IpAddress(cloudflare), large);
        // The kernel has learned the path MTU now; the probe must still reach the router.
        const auto second = *icmp_send_echo(IpAddress(cloudflare), large);
        const auto fragmented = *icmp_send_echo(IpAddress(cloudflare), PingOptions{.size = 1400});
        auto handle = open_icmp_handle();
        const std::vector<std::byte> payload(1400);
        const auto reply = handle->send_echo(cloudflare, payload, EchoRequestOptions{64, true}, 2000ms);
        return std::tuple(first, second, fragmented, reply.next_hop_mtu);
    });
    for (const EchoOutcome& outcome : {first, second}) {
        EXPECT_EQ(outcome.error, EchoError::too_big);
        EXPECT_EQ(outcome.from, "10.255.0.1");
        EXPECT_FALSE(outcome.mtu);
    }
    EXPECT_EQ(fragmented.bytes, 1408u);
    EXPECT_FALSE(fragmented.error);
    EXPECT_EQ(mtu, 1280);
}

TEST_P(SystemEchoLabTest, HostThatDropsEchoesTimesOut)
{
    auto topology = lab::home_topology();
    topology.node("google").nftables = lab::drop_echo_requests;
    LabNetwork network(for_kind(topology));
    const auto outcome = on_client(network, [] { return *icmp_send_echo(*parse_ip("8.8.8.8"), PingOptions{.timeout_ms = 300}); });
    EXPECT_EQ(outcome.error, EchoError::timeout);
    EXPECT_FALSE(outcome.from);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SystemEchoLabTest,
    ::testing::Values(IcmpSocketKind::raw, IcmpSocketKind::datagram, IcmpSocketKind::brokered), [](const auto& info) {
        return info.param == IcmpSocketKind::raw ? "Raw" : info.param == IcmpSocketKind::datagram ? "Datagram" : "Brokered";
    });

} // namespace
} // namespace vessa::platform
