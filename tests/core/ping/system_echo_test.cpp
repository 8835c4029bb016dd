// System echoes on loopback in the test's own namespace, and in child namespaces where a test
// changes what the kernel allows (datagram sockets only, no ICMP at all, a small MTU, a filter).
#include "core/ping/system_echo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>

#include "tests/support/child_network.hpp"
#include "tests/support/delayed_echo_responder.hpp"
#include "tests/support/installed_broker.hpp"
#include "tests/support/load_allowance.hpp"
#include "tests/support/timed_call.hpp"

namespace vessa::platform {
namespace {

using namespace std::chrono_literals;
using testing::run_in_child_network;
using testing::shell;

const IpAddress loopback = *parse_ip("127.0.0.1");

// The longest time-out an echo takes: for the echoes that must be answered, so that a busy machine
// does not turn an answer into a time-out.
constexpr std::uint32_t system_echo_longest_timeout_ms = 30'000;

bool set_ping_group_range(const std::string& range)
{
    std::ofstream file("/proc/sys/net/ipv4/ping_group_range");
    file << range;
    return static_cast<bool>(file.flush());
}

// An echo of `options` to loopback, with the longest time-out unless the options give one, checked
// for a reply of `bytes`: its round trip was measured within the call. The kernel answers here, at
// once; RoundTripsHoldTheAnswersDelay checks the time itself against an answer that comes late.
std::string check_loopback_reply(PingOptions options, std::uint32_t bytes)
{
    if (!options.timeout_ms) {
        options.timeout_ms = system_echo_longest_timeout_ms;
    }
    const auto echo = test::timed([&] { return icmp_send_echo(loopback, options); });
    const std::optional<EchoOutcome>& outcome = echo.result;
    if (!outcome) {
        return "echo unavailable";
    }
    if (outcome->error) {
        return "error " + std::string(echo_error_name(*outcome->error));
    }
    if (!outcome->rtt_ms || *outcome->rtt_ms < 0 || *outcome->rtt_ms > echo.took_ms + test::kStampSlackMs) {
        return "bad round trip";
    }
    if (outcome->from != "127.0.0.1" || outcome->bytes != bytes || !outcome->ttl || outcome->mtu) {
        return "bad reply fields";
    }
    return {};
}

TEST(SystemEchoTest, LoopbackEchoAnswersWithReplyFields)
{
    EXPECT_EQ(check_loopback_reply(PingOptions{}, 64), "");
    // The kernel answers with its own default TTL, whatever the request carried.
    const auto outcome = icmp_send_echo(loopback, PingOptions{.timeout_ms = system_echo_longest_timeout_ms});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ttl, 64);
}

TEST(SystemEchoTest, PayloadSizesFromEmptyToLargest)
{
    EXPECT_EQ(check_loopback_reply(PingOptions{.size = 0}, 8), "");
    EXPECT_EQ(check_loopback_reply(PingOptions{.size = 65'535}, 65'515), "");
    EXPECT_EQ(check_loopback_reply(PingOptions{.size = 1000, .dont_fragment = true}, 1008), "");
}

TEST(SystemEchoTest, OptionsClampAndDefault)
{
    EXPECT_EQ(effective_timeout(PingOptions{}), 2000ms);
    EXPECT_EQ(effective_timeout(PingOptions{.timeout_ms = 0}), 100ms);
    EXPECT_EQ(effective_timeout(PingOptions{.timeout_ms = 50}), 100ms);
    EXPECT_EQ(effective_timeout(PingOptions{.timeout_ms = 60'000}), 30'000ms);
    EXPECT_EQ(effective_payload_size(PingOptions{}), 56);
    EXPECT_EQ(effective_payload_size(PingOptions{.size = 65'535}), 65'507);
}

TEST(SystemEchoTest, Ipv6IsUnavailable)
{
    EXPECT_FALSE(icmp_send_echo(*parse_ip("::1"), PingOptions{}));
}

TEST(SystemEchoTest, TraceStopsAtTheDestinationAndOnCancel)
{
    std::vector<TracerouteHop> hops;
    CancelFlag cancel;
    ASSERT_TRUE(trace_hops(loopback.to_v4(), [&](const TracerouteHop& hop) { hops.push_back(hop); return true; },
        cancel));
    // Loopback answers the first TTL, unless a busy machine lets that echo run out of time: the
    // trace then goes on until an echo comes back, and ends there, silent before it. A trace that
    // went past the destination would hold loopback's answer in every hop, up to the last TTL.
    ASSERT_FALSE(hops.empty());
    ASSERT_LT(hops.size(), 30u);
    EXPECT_TRUE(hops.back().reached);
    for (std::size_t index = 0; index + 1 < hops.size(); ++index) {
        EXPECT_FALSE(hops[index].ip);
    }

    hops.clear();
    cancel.cancel();
    ASSERT_TRUE(trace_hops(loopback.to_v4(), [&](const TracerouteHop& hop) { hops.push_back(hop); return true; },
        cancel));
    EXPECT_TRUE(hops.empty());
}

TEST(SystemEchoTest, DatagramSocketsServeWhenRawOnesAreRefused)
{
    const std::string report = run_in_child_network([] {
        if (!set_ping_group_range("0 0")) {
            return std::string("cannot open ping_group_range");
        }
        if (!testing::drop_net_raw()) {
            return std::string("cannot drop CAP_NET_RAW");
        }
        auto handle = open_icmp_handle();
        if (!handle) {
            return "no handle: " + handle.error();
        }
        if (handle->kind() != IcmpSocketKind::datagram) {
            return std::string("expected a datagram socket");
        }
        if (auto problem = check_loopback_reply(PingOptions{.size = 100}, 108); !problem.empty()) {
            return problem;
        }
        const TracerouteHop hop = hop_echo(*handle, loopback.to_v4(), 3);
        if (!hop.reached || hop.ip != "127.0.0.1") {
            return std::string("hop echo did not reach loopback");
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

TEST(SystemEchoTest, DatagramSocketIsPreferredEvenWhereRawOnesAreAllowed)
{
    // A raw handle would need its socket filter compiled for every echo.
    const std::string report = run_in_child_network([] {
        if (!set_ping_group_range("0 0")) {
            return std::string("cannot open ping_group_range");
        }
        auto handle = open_icmp_handle();
        if (!handle || handle->kind() != IcmpSocketKind::datagram) {
            return std::string("expected a datagram socket");
        }
        return check_loopback_reply(PingOptions{}, 64);
    });
    EXPECT_EQ(report, "");
}

TEST(SystemEchoTest, NoRawCapabilityAndClosedPingRangeMeanUnavailable)
{
    const std::string report = run_in_child_network([] {
        if (!set_ping_group_range("1 0") || !testing::drop_net_raw()) {
            return std::string("setup failed");
        }
        if (icmp_send_echo(loopback, PingOptions{})) {
            return std::string("echo should be unavailable");
        }
        if (quick_system_echo(loopback.to_v4())) {
            return std::string("quick echo should answer nothing");
        }
        auto handle = open_icmp_handle();
        if (handle || handle.error().rfind("couldn't open the ICMP handle (", 0) != 0 || handle.error().back() != ')') {
            return "unexpected handle result: " + (handle ? std::string("opened") : handle.error());
        }
        CancelFlag cancel;
        auto trace = trace_hops(loopback.to_v4(), [](const TracerouteHop&) { return true; }, cancel);
        if (trace || trace.error() != handle.error()) {
            return std::string("trace should fail with the handle's text");
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

// Every socket kind: raw sockets see errors as packets, datagram sockets through their error
// queue, and brokered ones as the ICMP helper's answers (or its word that an echo was not sent).
class SystemEchoKindTest : public ::testing::TestWithParam<IcmpSocketKind> {
protected:
    // Runs `body` in a child namespace, with CAP_NET_RAW dropped for the datagram and brokered
    // variants, and no datagram sockets allowed for the brokered one. With `answer_delay`, the
    // test's own responder answers the echoes to 127.0.0.1 that long after they arrive, in place of
    // the kernel.
    std::string in_child(const std::string& setup, const std::function<std::string()>& body,
        std::optional<std::chrono::milliseconds> answer_delay = std::nullopt)
    {
        const IcmpSocketKind kind = GetParam();
        return run_in_child_network([&] {
            if (!shell(setup)) {
                return "setup failed: " + setup;
            }
            // Opened before the capability goes.
            std::optional<test::DelayedEchoResponder> responder;
            if (answer_delay) {
                responder.emplace(loopback, *answer_delay);
                if (!responder->ok()) {
                    return std::string("no echo responder");
                }
            }
            if (kind != IcmpSocketKind::raw
                && (!set_ping_group_range(kind == IcmpSocketKind::datagram ? "0 0" : "1 0") || !testing::drop_net_raw())) {
                return std::string("cannot switch to datagram sockets");
            }
            std::optional<test::InstalledBroker> broker;
            if (kind == IcmpSocketKind::brokered) {
                broker.emplace();
            }
            auto handle = open_icmp_handle();
            if (!handle || handle->kind() != kind) {
                return std::string("wrong socket kind");
            }
            return body();
        });
    }
};

TEST_P(SystemEchoKindTest, DontFragmentAboveTheLinkMtuIsTooBigWithoutAddress)
{
    const std::string report = in_child("ip link set lo mtu 1280", [] {
        const auto refused = icmp_send_echo(loopback, PingOptions{.size = 1400, .dont_fragment = true});
        if (!refused || refused->error != EchoError::too_big || refused->from || refused->mtu || refused->rtt_ms) {
            return std::string("expected too_big without an address");
        }
        // Without don't-fragment the same echo is fragmented and answered.
        return check_loopback_reply(PingOptions{.size = 1400}, 1408);
    });
    EXPECT_EQ(report, "");
}

// The round trip each echo claims (an echo with a call's options, the quick echo, a hop's echo)
// holds the time the responder waits before it answers, and is no longer than the call took; a
// hop's is in whole milliseconds.
TEST_P(SystemEchoKindTest, RoundTripsHoldTheAnswersDelay)
{
    constexpr auto delay = std::chrono::milliseconds(200);
    constexpr double delay_ms = 200.0;
    const auto held = [](std::optional<double> rtt, double took_ms) {
        return rtt && *rtt >= delay_ms - test::kStampSlackMs && *rtt <= took_ms + test::kStampSlackMs;
    };
    const std::string report = in_child(
        "true",
        [&] {
            const auto echo = test::timed([] { return icmp_send_echo(loopback, PingOptions{.timeout_ms = system_echo_longest_timeout_ms}); });
            if (!echo.result || echo.result->error || !held(echo.result->rtt_ms, echo.took_ms)) {
                return std::string("the echo's round trip does not hold the delay");
            }
            const auto quick = test::timed([] { return quick_system_echo(loopback.to_v4()); });
            if (!held(quick.result, quick.took_ms)) {
                return std::string("the quick echo's round trip does not hold the delay");
            }
            auto handle = open_icmp_handle();
            if (!handle) {
                return "no handle: " + handle.error();
            }
            const auto hop = test::timed([&] { return hop_echo(*handle, loopback.to_v4(), 1); });
            if (hop.result.ttl != 1 || hop.result.ip != "127.0.0.1" || !hop.result.reached) {
                return std::string("the hop echo did not reach loopback");
            }
            if (!held(hop.result.rtt_ms, hop.took_ms) || *hop.result.rtt_ms != std::floor(*hop.result.rtt_ms)) {
                return std::string("the hop's round trip is not whole milliseconds holding the delay");
            }
            return std::string();
        },
        delay);
    EXPECT_EQ(report, "");
}

// Both ends of the clamp: a time-out under 100 ms waits 100 ms, and one longer than the default is
// waited out in full (an echo that ignored it would end at the default's 2 s). The long one is
// longer than the load allowance, so that the wait doubled ends seconds past its bound.
TEST_P(SystemEchoKindTest, SilentDestinationTimesOutAfterTheClampedTimeOut)
{
    // A local filter drops echoes to 127.0.0.8 on arrival, as a silent host would.
    const std::string setup = "nft add table ip t && nft add chain ip t in '{ type filter hook input priority 0; }' "
                              "&& nft add rule ip t in ip daddr 127.0.0.8 icmp type echo-request drop";
    const std::string report = in_child(setup, [] {
        for (const auto& [asked, waits] : {std::pair(50U, 100ms), std::pair(3'000U, 3'000ms)}) {
            const Instant start = MonotonicClock::now();
            const auto outcome = icmp_send_echo(*parse_ip("127.0.0.8"), PingOptions{.timeout_ms = asked});
            const auto waited = MonotonicClock::now() - start;
            if (!outcome || outcome->error != EchoError::timeout || outcome->from || outcome->rtt_ms) {
                return std::string("expected a time-out");
            }
            if (waited < waits || waited > waits + test::kLoadAllowance) {
                return "asked for " + std::to_string(asked) + " ms, waited "
                    + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
            }
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

TEST_P(SystemEchoKindTest, RejectedEchoIsUnreachableFromTheReporter)
{
    // A local filter answers echoes to 127.0.0.9 with "host unreachable" (and 127.0.0.10 with
    // "admin prohibited") on arrival, as a host that refuses them would.
    const std::string setup = "nft add table ip t && nft add chain ip t in '{ type filter hook input priority 0; }' "
                              "&& nft add rule ip t in ip daddr 127.0.0.9 icmp type echo-request "
                              "reject with icmp type host-unreachable "
                              "&& nft add rule ip t in ip daddr 127.0.0.10 icmp type echo-request "
                              "reject with icmp type admin-prohibited";
    const std::string report = in_child(setup, [] {
        for (const char* target : {"127.0.0.9", "127.0.0.10"}) {
            const auto outcome = icmp_send_echo(*parse_ip(target), PingOptions{.timeout_ms = system_echo_longest_timeout_ms});
            if (!outcome || outcome->error != EchoError::unreachable || outcome->from != target || outcome->rtt_ms
                || outcome->bytes || outcome->ttl) {
                return std::string("expected unreachable from ") + target + ", got "
                    + (outcome && outcome->error ? std::string(echo_error_name(*outcome->error)) : "a reply")
                    + " from " + (outcome ? outcome->from.value_or("-") : "-");
            }
        }
        // A traceroute counts an unreachable answer as a silent hop.
        auto handle = open_icmp_handle();
        const TracerouteHop hop = hop_echo(*handle, parse_ip("127.0.0.9")->to_v4(), 5);
        if (hop.ip || hop.rtt_ms || hop.reached) {
            return std::string("unreachable hop should be silent");
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SystemEchoKindTest,
    ::testing::Values(IcmpSocketKind::raw, IcmpSocketKind::datagram, IcmpSocketKind::brokered), [](const auto& info) {
        return info.param == IcmpSocketKind::raw ? "Raw" : info.param == IcmpSocketKind::datagram ? "Datagram" : "Brokered";
    });

} // namespace
} // namespace vessa::platform
