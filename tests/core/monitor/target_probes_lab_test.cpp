// The target probes from the lab's client against hops and hosts whose answers the lab sets: the
// hop pair's time-exceeded answers, the internet probe's TCP pair and a probe's deadline.
#include "core/monitor/target_probes.hpp"

#include <array>
#include <chrono>

#include <gtest/gtest.h>

#include "core/monitor/captive_check.hpp"
#include "core/ping/tcp_probes.hpp"
#include "core/runtime/runtime.hpp"
#include "core/ping/icmp_client.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/link_impairer.hpp"
#include "tests/lab/servers/tcp_listener.hpp"

namespace vessa::monitor {
namespace {

using namespace std::chrono_literals;
using lab::LabNetwork;

using TargetProbesLabTest = lab::LabTest;

IpAddress address(const char* text)
{
    return boost::asio::ip::make_address(text);
}

// A destination and whether the probe under test gets an answer from it.
struct DestinationCase {
    const char* destination;
    bool answered;
};

// An nftables ruleset of one filter chain on `hook` holding `rules`.
std::string ruleset(const std::string& hook, const std::string& rules)
{
    return "table inet vessa_lab {\n  chain " + hook + " { type filter hook " + hook +
        " priority 0; policy accept;\n    " + rules + " }\n}\n";
}

TEST_F(TargetProbesLabTest, TheHopPairCountsTimeExceededAndNotAnEchoReply)
{
    LabNetwork lab(lab::home_topology());
    lab.run_in("client", [] {
        Runtime runtime{{.io_threads = 2, .blocking_threads = 4}};
        const std::vector<DestinationCase> cases{
            {"1.1.1.1", true},         // the router's time-exceeded at TTL 1
            {"192.168.100.1", true},   // the modem is two hops away: the router still says time exceeded
            {"192.168.1.1", false},    // the router itself: both echoes are answered with echo replies
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.destination);
            const auto latency = runtime.block_on(probe_wan_pair(address(c.destination)));
            EXPECT_EQ(latency.has_value(), c.answered);
        }
    });
}

TEST_F(TargetProbesLabTest, ThreeConnectsReportTheFirstAnsweredPortInArgumentOrder)
{
    auto topology = lab::home_topology();
    // The router refuses port 80 for the host at once; the host, 3 s away, accepts 443 and refuses
    // 53 itself. A busy machine may add to the router's refusal, but not seconds; and what crosses
    // the line takes its 3 s on any machine. The connects' limit is far past both.
    topology.node("router").nftables = ruleset("forward", "tcp dport 80 reject with tcp reset;");
    topology.link("line").impairment = lab::Impairment{.a_to_b = {.delay = 1500ms}, .b_to_a = {.delay = 1500ms}};
    LabNetwork lab(topology);
    lab.start_server<lab::TcpListener>("docs", "192.0.2.60", 443, false);
    lab.run_in("client", [] {
        Runtime runtime{{.io_threads = 2, .blocking_threads = 4}};
        const auto host = address("192.0.2.60");
        const auto connect_three = [&](std::array<std::uint16_t, 3> ports) {
            return runtime.block_on(vessa::tcp_connect_three(host, ports, 30s));
        };
        // Port 80 first: its quick refusal, not the accepted connect.
        const auto refused_first = connect_three({80, 443, 53});
        ASSERT_TRUE(refused_first);
        EXPECT_LT(*refused_first, 3'000.0);
        // Port 443 first: its connect, though port 80's refusal came back sooner.
        const auto accepted_first = connect_three({443, 80, 53});
        ASSERT_TRUE(accepted_first);
        EXPECT_GE(*accepted_first, 3'000.0);
        // Port 53 first: the host's own refusal counts as well.
        const auto host_refused_first = connect_three({53, 80, 443});
        ASSERT_TRUE(host_refused_first);
        EXPECT_GE(*host_refused_first, 3'000.0);
    });
}

// The internet probe, escalated, from the client of a lab whose hosts drop echoes and whose
// 192.0.2.40 and .41 accept connects on 443; `line` is the provider line's impairment. With
// `captive_site`, the captive check's hosts name 192.0.2.70, which answers on port 80, and nothing
// accepts on 443.
TickProbeResult escalated_internet_probe(std::optional<lab::Impairment> line, bool captive_site = false)
{
    auto topology = lab::home_topology();
    topology.node("docs").nftables = lab::drop_echo_requests;
    topology.link("line").impairment = line;
    if (captive_site) {
        std::string hosts = "127.0.0.1 localhost\n";
        for (const auto& endpoint : builtin_captive_endpoints()) {
            hosts += "192.0.2.70 " + endpoint.host + "\n";
        }
        topology.node("client").hosts = hosts;
    }
    LabNetwork lab(topology);
    if (captive_site) {
        lab.start_server<lab::TcpListener>("docs", "192.0.2.70", 80, true);
    } else {
        lab.start_server<lab::TcpListener>("docs", "192.0.2.40", 443, false);
        lab.start_server<lab::TcpListener>("docs", "192.0.2.41", 443, false);
    }
    // With the client's mounts, names come from its hosts file or else the router, which has no
    // resolver: without a captive site the check fails at once.
    return lab.run_in_with_mounts("client", [] {
        Runtime runtime{{.io_threads = 2, .blocking_threads = 4}};
        TickProbe probe;
        probe.id = "wan";
        probe.host = "internet";
        probe.spec = WanProbe{{address("192.0.2.40"), address("192.0.2.41"), address("192.0.2.42")}, true};
        auto icmp = IcmpClient::create(runtime.executor(), platform::IcmpFamily::v4);
        EXPECT_TRUE(icmp.has_value());
        if (icmp) {
            probe.icmp.v4 = *icmp;
        }
        // The first run fills the neighbour tables along the way; the second is the one measured.
        runtime.block_on(probe_target(probe));
        return runtime.block_on(probe_target(probe));
    });
}

// Whether a connect under 5 ms is left out is not asserted here: on a busy machine a connect
// across the lab can take longer than that by itself.
TEST_F(TargetProbesLabTest, TheInternetProbeCountsTcpAnswersWhenEveryEchoFails)
{
    // 5 ms each way on the provider line: the connects take at least 10 ms and count.
    const auto slow = escalated_internet_probe(lab::Impairment{.a_to_b = {.delay = 5ms}, .b_to_a = {.delay = 5ms}});
    ASSERT_TRUE(slow.latency_ms);
    EXPECT_GE(*slow.latency_ms, 10.0);
    EXPECT_EQ(slow.wan_fallback, slow.latency_ms);
    EXPECT_EQ(slow.icmp_answered, false);
    EXPECT_EQ(slow.wan_echoes, (std::array<std::optional<double>, 3>{}));
    EXPECT_EQ(slow.address, "192.0.2.40");
}

TEST_F(TargetProbesLabTest, TheInternetProbeFallsBackOnTheCaptiveCheckWhenEveryEchoFails)
{
    const auto result = escalated_internet_probe(std::nullopt, true);
    ASSERT_TRUE(result.latency_ms);
    EXPECT_EQ(result.wan_fallback, result.latency_ms);
    EXPECT_EQ(result.wan_echoes, (std::array<std::optional<double>, 3>{}));
    EXPECT_EQ(result.icmp_answered, false);
    EXPECT_FALSE(result.inconclusive);
    EXPECT_EQ(result.address, "192.0.2.40");
}

TEST_F(TargetProbesLabTest, AProbeEndsByItsDeadlineAndKeepsWhatAnswered)
{
    auto topology = lab::home_topology();
    topology.node("docs").nftables = ruleset("input", "icmp type echo-request drop;");
    // OpenDNS's host answers echoes half a second late and lets no connect through.
    topology.node("opendns").nftables = ruleset("input", "meta l4proto tcp drop;");
    topology.link("opendns").impairment = lab::Impairment{.a_to_b = {.delay = 250ms}, .b_to_a = {.delay = 250ms}};
    LabNetwork lab(topology);
    lab.start_server<lab::TcpListener>("docs", "192.0.2.50", 443, false);
    lab.run_in("client", [] {
        Runtime runtime{{.io_threads = 2, .blocking_threads = 4}};
        const auto auto_probe = [](const char* destination) {
            TickProbe probe;
            probe.host = destination;
            probe.spec = AutoProbe{address(destination)};
            return probe;
        };

        // Echoes dropped, port 443 answers: the echoes are cut to a deadline before their own
        // 1.2 s, and the connect's answer, long before it, is kept.
        TickProbe answering = auto_probe("192.0.2.50");
        answering.deadline = MonotonicClock::now() + 1s;
        const auto answered = runtime.block_on(probe_target_with_deadline(answering));
        EXPECT_TRUE(answered.latency_ms.has_value());
        EXPECT_EQ(answered.address, "192.0.2.50");

        // Echoes answered half a second late, connects dropped, and a deadline 100 ms out. The
        // echoes are cut to it: their answers, which the kernel stamps past the cut, are lost
        // however late a busy machine reads them, where an echo left to its own 1.2 s would have
        // one. The connects are cut with them: left to their own 1 s, they would hold the probe
        // ten times as long.
        TickProbe late = auto_probe("208.67.222.222");
        const auto start = MonotonicClock::now();
        late.deadline = start + 100ms;
        const auto cut = runtime.block_on(probe_target_with_deadline(late));
        const std::chrono::duration<double, std::milli> took = MonotonicClock::now() - start;
        EXPECT_FALSE(cut.latency_ms.has_value());
        EXPECT_EQ(cut.address, "208.67.222.222");
        EXPECT_LT(took.count(), 1'000.0);
    });
}

} // namespace
} // namespace vessa::monitor
