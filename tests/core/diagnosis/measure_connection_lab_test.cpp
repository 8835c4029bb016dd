// The whole diagnosis from the lab's client against faults the lab sets up, each with the verdict
// and leading finding a user should get: the ten checks with their progress events, the rules and
// the report. The scenarios themselves live in tests/lab/diagnosis_lab, shared with the benchmark.
#include "tests/lab/diagnosis_lab.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/diagnosis/progress_events.hpp"
#include "tests/lab/lab_test.hpp"

namespace vessa::diagnosis {
namespace {

using namespace std::chrono_literals;
using K = FindingKindId;
using V = VerdictKindId;
using Diagnosis = lab::DiagnosisRun;

class DiagnosisLabTest : public lab::LabTest {
protected:
    // Runs the named scenario and prints its time and each check's share.
    static Diagnosis run(std::string_view name)
    {
        auto d = lab::run_diagnosis(lab::diagnosis_scenario(name));
        std::printf("%s\n", lab::diagnosis_times(name, d).c_str());
        return d;
    }

    // The black hole scenarios on a lossy line run once each. The search judges silence against
    // the loss it has seen, so now and then it cannot tell, or settles a size too small (about one
    // run in a hundred and twenty at a twentieth of the packets lost, one in ten at a fifth;
    // DiagnosisPathMtuLabTest bounds that rate over many searches). True when it settled a size,
    // which is never more than the path's 1280 bytes: the caller checks that the black hole is
    // named. When it could not tell, nothing can name the black hole, and the run is judged by
    // what the rules make of that measurement instead of being run again until the search finds
    // it: the connections to the sites open and no page comes, a stalled web whose first cause is
    // large packets lost, with lowering the MTU among its steps; the headline is that stalled web,
    // or the line's own fault when the line is unstable at problem level, which ranks first.
    static bool black_hole_measured(const Diagnosis& d)
    {
        const auto& mtu = d.measurement.mtu;
        if (mtu && mtu->bytes) {
            EXPECT_LE(*mtu->bytes, 1280u);
            if (*mtu->bytes != 1280) {
                std::printf("the search settled %u bytes, not the path's 1280\n", *mtu->bytes);
            }
            return true;
        }
        std::printf("the search could not tell the path MTU: judging the run without it\n");
        const auto stalled = std::ranges::find(d.evaluation.findings, K::web_blocked, [](const Finding& f) { return f.what.id; });
        if (stalled == d.evaluation.findings.end()) {
            ADD_FAILURE() << "no stalled web: " << json::pretty(d.report);
            return false;
        }
        EXPECT_EQ(stalled->severity, Severity::problem);
        EXPECT_GT(stalled->what.data["connect_ok"], 0) << json::pretty(d.report);
        EXPECT_TRUE(!stalled->causes.empty() && stalled->causes.front() == FindingCause::large_packets_lost)
            << json::pretty(d.report);
        EXPECT_TRUE(std::ranges::find(stalled->steps, FindingStep::lower_mtu) != stalled->steps.end());
        const bool line_first = std::ranges::any_of(d.evaluation.findings,
            [](const Finding& f) { return f.what.id == K::internet_unstable && f.severity == Severity::problem; });
        EXPECT_EQ(verdict_kind_text(d.evaluation.verdict.kind),
            verdict_kind_text(line_first ? V::provider_problem : V::web_stalled)) << json::pretty(d.report);
        EXPECT_EQ(d.evaluation.verdict.severity, Severity::problem);
        return false;
    }

    // The verdict a user would get without what a crowded machine made the echoes vary
    // (lab::judged_without_load_variance).
    static Evaluation judged_without_load_variance(const Diagnosis& d)
    {
        return lab::judged_without_load_variance(d.measurement, d.evaluation);
    }

    // A healthy lab network: all good, except what a loaded machine adds to it. DNS lookups of a
    // sanitizer build may pass the rules' 300 ms limit, and the echoes may vary (above). Nothing is
    // ever a problem.
    static void expect_healthy(const Diagnosis& d)
    {
        const auto verdict = judged_without_load_variance(d).verdict.kind;
        EXPECT_TRUE(verdict == V::all_good || verdict == V::dns_slow) << json::pretty(d.report);
        for (const auto& finding : d.evaluation.findings) {
            EXPECT_NE(finding.severity, Severity::problem) << kind_text(finding.what.id);
        }
    }

    // The verdict and the leading finding, judged without what the load made vary (above).
    // Returns the evaluation that was checked.
    static Evaluation expect_verdict(const Diagnosis& d, V verdict, std::optional<K> leading)
    {
        const Evaluation judged = judged_without_load_variance(d);
        EXPECT_EQ(verdict_kind_text(judged.verdict.kind), verdict_kind_text(verdict)) << json::pretty(d.report);
        if (leading) {
            EXPECT_FALSE(judged.findings.empty());
            if (!judged.findings.empty()) {
                EXPECT_EQ(kind_text(judged.findings.front().what.id), kind_text(*leading)) << json::pretty(d.report);
            }
        }
        return judged;
    }

    // Every check sends "started" then "finished", in check order.
    static void expect_events_in_order(const Diagnosis& d, std::size_t checks)
    {
        ASSERT_EQ(d.events.size(), 2 * checks);
        for (std::size_t i = 0; i < checks; ++i) {
            const auto id = check_id_text(static_cast<CheckId>(i));
            EXPECT_EQ(d.events[2 * i], started_event(static_cast<CheckId>(i))) << i;
            EXPECT_EQ(d.events[2 * i + 1]["outcome"]["id"], id) << i;
            EXPECT_EQ(d.events[2 * i + 1]["outcome"], json::Json(d.measurement.checks[i])) << i;
        }
    }

    // The web is out of use while the internet answers pings: a problem that says so, never "all
    // good".
    static void expect_web_blocked(const Diagnosis& d, ConnectOutcome connects)
    {
        expect_verdict(d, V::web_blocked, K::web_blocked);
        EXPECT_EQ(d.evaluation.verdict.severity, Severity::problem);
        ASSERT_TRUE(d.measurement.internet);
        EXPECT_GT(d.measurement.internet->received, 0u);
        EXPECT_FALSE(d.measurement.ping_filtered);
        ASSERT_EQ(d.measurement.tcp_443.size(), 3u);
        for (const auto& probe : d.measurement.tcp_443) {
            EXPECT_EQ(probe.outcome, connects) << probe.address;
        }
        ASSERT_TRUE(d.measurement.reach);
        EXPECT_EQ(d.measurement.reach->scope, ReachScope::offline);
        ASSERT_FALSE(d.evaluation.findings.empty());
        ASSERT_EQ(d.evaluation.findings.front().what.id, K::web_blocked);
        const auto& data = d.evaluation.findings.front().what.data;
        EXPECT_EQ(data["connect_ok"], 0);
        EXPECT_EQ(data["sites_ok"], 0);
        EXPECT_EQ(data["sites_total"], 2);
    }

    static std::size_t count_kind(const Diagnosis& d, K kind)
    {
        return static_cast<std::size_t>(
            std::ranges::count_if(d.evaluation.findings, [kind](const Finding& f) { return f.what.id == kind; }));
    }
};
TEST_F(DiagnosisLabTest, HealthyNetworkIsAllGoodWithTwentyEvents)
{
    const auto d = run("healthy");
    expect_healthy(d);
    expect_events_in_order(d, 10);
    const auto& m = d.measurement;
    EXPECT_EQ(m.link, LinkKind::wired);
    EXPECT_EQ(m.local_ip, "192.168.1.100");
    ASSERT_TRUE(m.router);
    EXPECT_EQ(m.router->received, 30u);
    ASSERT_TRUE(m.internet);
    EXPECT_GT(m.internet->received, 0u);
    EXPECT_EQ(m.login, (LoginProbe{.kind = LoginProbe::Kind::open}));
    // The scripted Date was written when the lab started: the skew is at most the run's length.
    ASSERT_TRUE(m.clock_skew_s);
    EXPECT_GE(*m.clock_skew_s, -2);
    EXPECT_LE(*m.clock_skew_s, d.seconds + 2);
    ASSERT_TRUE(m.dns);
    EXPECT_TRUE(std::ranges::all_of(m.dns->os_lookups, [](const OsLookup& l) { return l.ms.has_value(); }));
    EXPECT_EQ(m.aaaa_resolves, true);
    EXPECT_EQ(m.mtu, (MtuResult{.bytes = 1500}));
    EXPECT_TRUE(m.path_reached);
    ASSERT_FALSE(m.path.empty());
    EXPECT_EQ(m.path.front().segment, PathSegment::home);
    ASSERT_TRUE(m.speed) << (m.speed_error ? m.speed_error->to_text() : "");
    EXPECT_GT(m.speed->download_mbps, 0.0);
    EXPECT_EQ(d.report["checks"].size(), 10u);
    // Both control sites answer: the whole reach, and no certificate trouble.
    ASSERT_TRUE(m.reach);
    EXPECT_EQ(m.reach, (ReachSummary{.scope = ReachScope::full, .domestic_reached = 1, .domestic_total = 1,
                           .international_reached = 1, .international_total = 1, .international_failed = 0}));
    EXPECT_EQ(m.untrusted_certs, 0u);
    EXPECT_EQ(count_kind(d, K::reach_ok), 1u);
}

TEST_F(DiagnosisLabTest, NoAddressOnTheLinkEndsAfterTheLinkCheck)
{
    const auto d = run("link down");
    expect_verdict(d, V::no_network, K::no_interface);
    expect_events_in_order(d, 10);
    EXPECT_EQ(d.measurement.checks[1], (CheckOutcome{CheckId::router, CheckStatus::unavailable, CheckReason::no_router}));
    EXPECT_EQ(d.evaluation.findings.size(), 1u);
}

// The router is blamed, and nothing past this machine answered: the trace gives up after its
// first silent hops and is not tried again towards the second address.
void expect_router_down(const Diagnosis& d)
{
    EXPECT_EQ(verdict_kind_text(d.evaluation.verdict.kind), verdict_kind_text(V::router_unreachable))
        << json::pretty(d.report);
    ASSERT_FALSE(d.evaluation.findings.empty());
    EXPECT_EQ(kind_text(d.evaluation.findings.front().what.id), kind_text(K::router_unreachable));
    EXPECT_EQ(d.measurement.checks[1].reason, CheckReason::no_ping);
    // The plain series makes all its rounds, answered or not.
    ASSERT_TRUE(d.measurement.router);
    EXPECT_EQ(d.measurement.router->sent, 30u);
    EXPECT_EQ(d.measurement.checks[7], (CheckOutcome{CheckId::path, CheckStatus::unavailable, CheckReason::no_ping}));
    EXPECT_EQ(d.measurement.path.size(), 4u);
    EXPECT_TRUE(std::ranges::none_of(d.measurement.path, [](const PathHop& h) { return h.ip.has_value(); }));
}

TEST_F(DiagnosisLabTest, RouterDownBlamesTheRouter)
{
    expect_router_down(run("router down"));
}

TEST_F(DiagnosisLabTest, RouterLanPortSwitchedOffBlamesTheRouter)
{
    expect_router_down(run("router LAN interface down"));
}

TEST_F(DiagnosisLabTest, RouterResolverAnsweringOnlyOverTcpFailsDns)
{
    // The system's lookups go over UDP and never learn of the TCP side: DNS fails although the
    // public resolvers answer, and names the later checks look up stay unresolved.
    const auto d = run("router DNS only over TCP");
    expect_verdict(d, V::dns_failing, K::dns_failing);
    EXPECT_EQ(d.evaluation.findings.front().what.data["public_works"], true);
    EXPECT_EQ(d.measurement.login, (LoginProbe{.kind = LoginProbe::Kind::unreachable}));
    ASSERT_TRUE(d.measurement.ipv6);
    EXPECT_EQ(d.measurement.ipv6->kind, Ipv6State::Kind::works);
    EXPECT_FALSE(d.measurement.aaaa_resolves);
}

TEST_F(DiagnosisLabTest, CaptivePortalRedirect)
{
    const auto d = run("captive portal (302)");
    expect_verdict(d, V::captive_portal, K::captive_portal);
    EXPECT_EQ(d.evaluation.findings.front().what.data["host"], "login.hotel.example");
}

TEST_F(DiagnosisLabTest, DeadSystemResolver)
{
    const auto d = run("DNS dead");
    expect_verdict(d, V::dns_failing, K::dns_failing);
    EXPECT_EQ(d.evaluation.findings.front().what.data["public_works"], true);
}

TEST_F(DiagnosisLabTest, ClockTwoHoursOff)
{
    const auto d = run("clock 2 hours off");
    const auto judged = judged_without_load_variance(d);
    // Slow DNS (lookups of a sanitizer build on a loaded machine) would rank above a wrong clock.
    EXPECT_TRUE(judged.verdict.kind == V::clock_wrong || judged.verdict.kind == V::dns_slow)
        << json::pretty(d.report);
    ASSERT_FALSE(judged.findings.empty());
    EXPECT_EQ(kind_text(judged.findings.front().what.id), "clock_skew");
    ASSERT_TRUE(d.measurement.clock_skew_s);
    EXPECT_GE(*d.measurement.clock_skew_s, 7200 - 2);
    EXPECT_LE(*d.measurement.clock_skew_s, 7200 + d.seconds + 2);
}

TEST_F(DiagnosisLabTest, PathMtuOf1400)
{
    const auto d = run("path MTU 1400");
    EXPECT_EQ(d.measurement.mtu, (MtuResult{.bytes = 1400}));
    expect_healthy(d);
    EXPECT_EQ(count_kind(d, K::mtu_reduced), 1u);
}

TEST_F(DiagnosisLabTest, IcmpFilteredBeyondTheRouter)
{
    const auto d = run("ICMP filtered beyond the router");
    EXPECT_TRUE(d.measurement.ping_filtered);
    ASSERT_TRUE(d.measurement.internet);
    EXPECT_TRUE(d.measurement.internet->via_tcp);
    // Filtered echoes are no fault of the connection: never a false alarm, never "no internet".
    EXPECT_EQ(count_kind(d, K::no_internet), 0u);
    EXPECT_EQ(count_kind(d, K::ping_filtered), 1u);
}

TEST_F(DiagnosisLabTest, InternationalLinksCut)
{
    // Everything abroad is dropped on the way; the country's own sites still answer.
    const auto d = run("international links cut");
    expect_verdict(d, V::international_cut, K::international_cut);
    ASSERT_TRUE(d.measurement.reach);
    EXPECT_EQ(d.measurement.reach->scope, ReachScope::domestic_only);
    EXPECT_EQ(d.measurement.reach->domestic_reached, 1u);
    EXPECT_EQ(d.measurement.reach->international_reached, 0u);
}

TEST_F(DiagnosisLabTest, LossyProviderLineIsTheProvidersFault)
{
    // A fifth of the frames on the provider's line are lost each way; the home network is clean.
    const auto d = run("lossy provider line");
    const auto judged = expect_verdict(d, V::provider_problem, K::internet_unstable);
    ASSERT_TRUE(d.measurement.router);
    EXPECT_EQ(d.measurement.router->received, d.measurement.router->sent);
    EXPECT_TRUE(std::ranges::none_of(judged.findings,
        [](const Finding& f) { return f.what.id == K::router_unreachable || f.what.id == K::router_unstable; }))
        << json::pretty(d.report);
}

TEST_F(DiagnosisLabTest, RouterThatIgnoresPingsIsNotBlamed)
{
    // The router forwards, resolves and answers TCP, but drops the echoes sent to it.
    const auto d = run("router answering only TCP");
    expect_healthy(d);
    ASSERT_TRUE(d.measurement.router);
    EXPECT_EQ(d.measurement.router->received, 0u);
    EXPECT_EQ(count_kind(d, K::router_no_ping), 1u);
    EXPECT_EQ(count_kind(d, K::router_unreachable), 0u);
}

TEST_F(DiagnosisLabTest, HttpsDroppedAtTheRouterIsAProblem)
{
    // Pings and DNS pass; the home router drops every connection to port 443.
    const auto d = run("HTTPS dropped at the router");
    expect_web_blocked(d, ConnectOutcome::timeout);
}

TEST_F(DiagnosisLabTest, HttpsResetAtTheRouterIsAProblem)
{
    // The same, with a reset for each connection instead of silence.
    const auto d = run("HTTPS reset at the router");
    expect_web_blocked(d, ConnectOutcome::refused);
}

TEST_F(DiagnosisLabTest, PathMtuBlackHoleIsAProblem)
{
    // 1280 bytes on the provider's link, and the "too big" replies dropped: pings and lookups pass,
    // TLS handshakes hang.
    const auto d = run("path MTU black hole");
    expect_verdict(d, V::mtu_black_hole, K::mtu_black_hole);
    EXPECT_EQ(d.measurement.mtu, (MtuResult{.bytes = 1280}));
    EXPECT_EQ(d.evaluation.findings.front().severity, Severity::problem);
    EXPECT_EQ(d.evaluation.verdict.severity, Severity::problem);
    EXPECT_EQ(count_kind(d, K::mtu_low) + count_kind(d, K::web_blocked), 0u);
}

TEST_F(DiagnosisLabTest, PathMtuBlackHoleOnALossyLineIsStillNamed)
{
    // The same black hole, and about one packet in twenty lost on the provider's line: the loss
    // does not hide the black hole, and the headline is as severe as the worst finding.
    const auto d = run("path MTU black hole on a lossy line");
    if (black_hole_measured(d)) {
        expect_verdict(d, V::mtu_black_hole, K::mtu_black_hole);
        EXPECT_EQ(d.evaluation.verdict.severity, Severity::problem);
        EXPECT_EQ(count_kind(d, K::web_blocked), 0u);
    }
}

TEST_F(DiagnosisLabTest, PathMtuBlackHoleIsNamedWhenOneNameFails)
{
    // The black hole on the lossy line, and the router's resolver never answers one of the three
    // test names: the other names and the control sites resolve, so the failed name does not
    // explain why no site opened. It stays a warning beneath the headline.
    const auto d = run("path MTU black hole with a name unanswered");
    if (black_hole_measured(d)) {
        expect_verdict(d, V::mtu_black_hole, K::mtu_black_hole);
        EXPECT_EQ(d.evaluation.verdict.severity, Severity::problem);
        EXPECT_EQ(count_kind(d, K::mtu_low) + count_kind(d, K::web_blocked), 0u);
    }
    const auto failing = std::ranges::find(d.evaluation.findings, K::dns_failing, [](const Finding& f) { return f.what.id; });
    ASSERT_NE(failing, d.evaluation.findings.end()) << json::pretty(d.report);
    EXPECT_EQ(failing->severity, Severity::warning);
    EXPECT_EQ(failing->what.data["names_failed"], 1);
}

TEST_F(DiagnosisLabTest, PathMtuBlackHoleOnAVeryLossyLineIsStillNamed)
{
    // The black hole on a line that loses about one packet in five: the line is unstable at
    // problem level, and pages that never load are still put down to the black hole.
    const auto d = run("path MTU black hole on a very lossy line");
    const auto judged = judged_without_load_variance(d);
    if (black_hole_measured(d)) {
        EXPECT_EQ(verdict_kind_text(judged.verdict.kind), verdict_kind_text(V::mtu_black_hole))
            << json::pretty(d.report);
        EXPECT_EQ(judged.verdict.severity, Severity::problem);
        EXPECT_EQ(count_kind(d, K::mtu_black_hole), 1u);
    }
}

TEST_F(DiagnosisLabTest, NamesThatAnswerOnlyWhenAskedAgainAreSlowDnsNotFailingDns)
{
    // The router's resolver loses the first query for each test name and answers every later one,
    // on a line that loses nothing: every name answers, after the user waited for a second ask,
    // and that wait is the resolver's.
    const auto d = run("first DNS query of each name lost");
    expect_verdict(d, V::dns_slow, std::nullopt);
    EXPECT_EQ(count_kind(d, K::dns_failing), 0u) << json::pretty(d.report);
    for (const auto& finding : d.evaluation.findings) {
        EXPECT_NE(finding.severity, Severity::problem) << kind_text(finding.what.id);
    }
    ASSERT_TRUE(d.measurement.dns);
    ASSERT_EQ(d.measurement.dns->os_lookups.size(), 3u);
    for (const auto& lookup : d.measurement.dns->os_lookups) {
        EXPECT_TRUE(lookup.ms.has_value()) << lookup.name;
    }
}

TEST_F(DiagnosisLabTest, HttpsInterceptedByARogueCaIsTheHeadline)
{
    // Connections to port 443 open; every site's certificate comes from an authority nobody
    // trusts. Interception heads the report, not a blocked web.
    const auto d = run("HTTPS intercepted by a rogue CA");
    expect_verdict(d, V::tls_intercepted, K::tls_intercepted);
    EXPECT_EQ(d.evaluation.verdict.severity, Severity::problem);
    ASSERT_EQ(d.measurement.tcp_443.size(), 3u);
    EXPECT_EQ(d.measurement.tcp_443.front().outcome, ConnectOutcome::connected);
    EXPECT_GT(d.measurement.untrusted_certs, 0u);
    EXPECT_EQ(count_kind(d, K::web_blocked), 0u);
    EXPECT_EQ(count_kind(d, K::tls_intercepted), 1u);
    const auto& causes = d.evaluation.findings.front().causes;
    ASSERT_FALSE(causes.empty());
    EXPECT_EQ(causes.front(), FindingCause::untrusted_network);
}

TEST_F(DiagnosisLabTest, ProviderLinkCutIsNoInternet)
{
    // The home network and the provider's first router answer, nothing beyond it does.
    const auto d = run("provider link cut");
    expect_verdict(d, V::no_internet, K::no_internet);
    // Nine checks without the speed test; the internet series give up after five silent rounds.
    expect_events_in_order(d, 9);
    ASSERT_TRUE(d.measurement.internet);
    EXPECT_EQ(d.measurement.internet->received, 0u);
    EXPECT_EQ(d.measurement.internet->sent, 5u);
}

TEST_F(DiagnosisLabTest, OnlyTheProxyGetsOut)
{
    // The router forwards nothing for the client; a proxy on the router reaches the internet.
    const auto d = run("only a proxy gets out");
    expect_verdict(d, V::proxy_only, K::proxy_direct_blocked);
    ASSERT_TRUE(d.measurement.proxy);
    ASSERT_TRUE(d.measurement.proxy->check);
    EXPECT_EQ(d.measurement.proxy->check->outcome, ProxyCheckOutcome::proxy_ok);
    EXPECT_EQ(count_kind(d, K::no_internet), 0u);
}

TEST_F(DiagnosisLabTest, CatchAllResolver)
{
    // dnsmasq on the router answers every name, real or not, with one address.
    const auto d = run("catch-all DNS");
    expect_verdict(d, V::dns_tampered, std::nullopt);
    ASSERT_TRUE(d.measurement.dns);
    EXPECT_EQ(d.measurement.dns->nxdomain_rewritten_to, "203.0.113.99");
}

TEST_F(DiagnosisLabTest, RewrittenNxdomain)
{
    // The router's resolver answers names that do not exist with an advertising server's address.
    const auto d = run("NXDOMAIN rewriting");
    expect_verdict(d, V::dns_tampered, K::dns_nxdomain_rewritten);
    ASSERT_TRUE(d.measurement.dns);
    EXPECT_EQ(d.measurement.dns->nxdomain_rewritten_to, "203.0.113.98");
}

TEST_F(DiagnosisLabTest, SlowLine)
{
    // The provider's line carries 5 Mbit/s each way with a short queue.
    const auto d = run("slow 5 Mbit/s line");
    const auto judged = judged_without_load_variance(d);
    // Slow DNS (lookups of a sanitizer build on a loaded machine) would rank above a slow line.
    EXPECT_TRUE(judged.verdict.kind == V::slow_speed || judged.verdict.kind == V::dns_slow)
        << json::pretty(d.report);
    const auto urgent = std::ranges::find_if(judged.findings, [](const Finding& f) {
        return f.severity == Severity::problem || f.severity == Severity::warning;
    });
    ASSERT_NE(urgent, judged.findings.end());
    if (judged.verdict.kind == V::slow_speed) {
        EXPECT_EQ(kind_text(urgent->what.id), "speed_slow_download");
    }
    EXPECT_EQ(count_kind(d, K::speed_slow_download), 1u);
    EXPECT_EQ(count_kind(d, K::bufferbloat), 0u);
    ASSERT_TRUE(d.measurement.speed);
    EXPECT_LT(d.measurement.speed->download_mbps, 5.5);
}

TEST_F(DiagnosisLabTest, BufferbloatOnAShapedLine)
{
    // 3 Mbit/s each way in front of a queue of 400 ms that a transfer fills.
    const auto d = run("bufferbloat");
    const auto judged = judged_without_load_variance(d);
    // Slow DNS (lookups of a sanitizer build on a loaded machine) would rank above bufferbloat.
    EXPECT_TRUE(judged.verdict.kind == V::bufferbloat || judged.verdict.kind == V::dns_slow)
        << json::pretty(d.report);
    EXPECT_EQ(count_kind(d, K::bufferbloat), 1u) << json::pretty(d.report);
    ASSERT_TRUE(d.measurement.speed);
    ASSERT_TRUE(d.measurement.speed->loaded);
    ASSERT_TRUE(d.measurement.speed->idle_ms);
    EXPECT_GE(*d.measurement.speed->loaded->avg_ms - *d.measurement.speed->idle_ms, 60.0);
}

} // namespace
} // namespace vessa::diagnosis
