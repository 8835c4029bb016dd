#include <gtest/gtest.h>

#include "core/diagnosis/rules.hpp"
#include "tests/core/diagnosis/measurement_fixtures.hpp"

namespace vessa::diagnosis {
namespace {

using test::healthy_measurement;
using test::series;
using C = FindingCause;
using S = FindingStep;
using K = FindingKindId;
using V = VerdictKindId;

Finding make(Severity severity, K kind, json::Json data = json::Json::object())
{
    return Finding{.severity = severity, .what = FindingKind{.id = kind, .data = std::move(data)}};
}

TEST(FinalizeFindings, VerdictWithoutUrgentFindings)
{
    const auto m = healthy_measurement();
    EXPECT_EQ(finalize_findings({}, m).verdict, (Verdict{.severity = Severity::ok, .kind = V::all_good}));
    const auto only_calm = finalize_findings({make(Severity::ok, K::router_ok), make(Severity::ok, K::internet_ok),
                                                 make(Severity::ok, K::dns_ok), make(Severity::info, K::vpn_dns_catch_all)},
        m);
    EXPECT_EQ(only_calm.verdict, (Verdict{.severity = Severity::ok, .kind = V::all_good}));
    const auto one_warning = finalize_findings({make(Severity::ok, K::router_ok), make(Severity::warning, K::wifi_weak_signal)}, m);
    EXPECT_EQ(one_warning.verdict, (Verdict{.severity = Severity::warning, .kind = V::minor, .count = 1}));
}

TEST(FinalizeFindings, SortIsStableBySeverity)
{
    const auto result = finalize_findings({make(Severity::ok, K::router_ok), make(Severity::warning, K::mtu_low),
                                              make(Severity::info, K::ipv4_only), make(Severity::warning, K::clock_skew),
                                              make(Severity::problem, K::no_internet)},
        healthy_measurement());
    std::vector<K> order;
    for (const auto& f : result.findings) {
        order.push_back(f.what.id);
    }
    EXPECT_EQ(order, (std::vector<K>{K::no_internet, K::mtu_low, K::clock_skew, K::ipv4_only, K::router_ok}));
}

TEST(FinalizeFindings, PriorityOfTheVerdicts)
{
    const auto m = healthy_measurement();
    const auto slow = [](Severity severity) { return make(severity, K::speed_slow_download, {{"download_mbps", 1.5}, {"expected_mbps", 10.0}}); };
    struct Case {
        const char* name;
        std::vector<Finding> findings;
        Verdict expected;
    };
    const Case cases[] = {
        {"a problem slow download outranks slow DNS, clock and bufferbloat",
            {make(Severity::warning, K::dns_slow), make(Severity::warning, K::clock_skew), make(Severity::warning, K::bufferbloat),
                slow(Severity::problem)},
            {.severity = Severity::problem, .kind = V::slow_speed, .download_mbps = 1.5}},
        {"a warning slow download comes after them",
            {slow(Severity::warning), make(Severity::warning, K::bufferbloat)}, {.severity = Severity::warning, .kind = V::bufferbloat}},
        {"a warning slow download alone", {slow(Severity::warning)},
            {.severity = Severity::warning, .kind = V::slow_speed, .download_mbps = 1.5}},
        {"no network before everything", {make(Severity::problem, K::captive_portal), make(Severity::problem, K::no_interface)},
            {.severity = Severity::problem, .kind = V::no_network}},
        {"an info finding never decides", {make(Severity::info, K::no_internet)}, {.severity = Severity::ok, .kind = V::all_good}},
        {"an unreachable web outranks failing DNS",
            {make(Severity::problem, K::dns_failing), make(Severity::problem, K::web_blocked)},
            {.severity = Severity::problem, .kind = V::web_blocked}},
        {"a black hole explains an unreachable web",
            {make(Severity::problem, K::web_blocked), make(Severity::problem, K::mtu_black_hole, {{"mtu_bytes", 1280}})},
            {.severity = Severity::problem, .kind = V::mtu_black_hole}},
        {"an unstable provider line comes before an unreachable web",
            {make(Severity::problem, K::web_blocked),
                make(Severity::problem, K::internet_unstable, {{"latency_ms", 60.0}, {"jitter_ms", 1.0}, {"loss_pct", 30.0}})},
            {.severity = Severity::problem, .kind = V::provider_problem}},
        {"a black hole is named on a line unstable at problem level",
            {make(Severity::problem, K::internet_unstable, {{"latency_ms", 60.0}, {"jitter_ms", 1.0}, {"loss_pct", 20.0}}),
                make(Severity::problem, K::mtu_black_hole, {{"mtu_bytes", 1280}})},
            {.severity = Severity::problem, .kind = V::mtu_black_hole}},
        {"a black hole outranks a line that only wobbles, and keeps its severity",
            {make(Severity::warning, K::internet_unstable, {{"latency_ms", 60.0}, {"jitter_ms", 1.0}, {"loss_pct", 4.0}}),
                make(Severity::problem, K::mtu_black_hole, {{"mtu_bytes", 1280}})},
            {.severity = Severity::problem, .kind = V::mtu_black_hole}},
        {"an unreachable web with open connections outranks a line that only wobbles",
            {make(Severity::warning, K::internet_unstable, {{"latency_ms", 60.0}, {"jitter_ms", 1.0}, {"loss_pct", 4.0}}),
                make(Severity::problem, K::web_blocked, {{"connect_ok", 3}, {"connect_total", 3}, {"sites_ok", 0}, {"sites_total", 2}})},
            {.severity = Severity::problem, .kind = V::web_stalled}},
        {"interception that keeps every page out heads the report",
            {make(Severity::warning, K::dns_slow), make(Severity::problem, K::tls_intercepted, {{"sites", 2}})},
            {.severity = Severity::problem, .kind = V::tls_intercepted}},
        {"interception beside working pages is one of the minor findings",
            {make(Severity::warning, K::tls_intercepted, {{"sites", 1}})}, {.severity = Severity::warning, .kind = V::minor, .count = 1}},
        {"a warning that decides takes the severity of a worse finding under it",
            {make(Severity::warning, K::router_unstable), slow(Severity::problem)},
            {.severity = Severity::problem, .kind = V::local_wired}},
        {"minor counts only urgent findings",
            {make(Severity::warning, K::mtu_low), make(Severity::info, K::ipv4_only), make(Severity::warning, K::ipv6_broken)},
            {.severity = Severity::warning, .kind = V::minor, .count = 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(finalize_findings(c.findings, m).verdict, c.expected) << c.name;
    }
}

TEST(FinalizeFindings, InternetInstabilityBlamesByRouterShare)
{
    const auto unstable = [] {
        return make(Severity::warning, K::internet_unstable, {{"latency_ms", 60.0}, {"jitter_ms", 30.0}, {"loss_pct", 0.0}});
    };
    struct Case {
        const char* name;
        LinkKind link;
        double router_jitter;
        bool vpn;
        V expected;
    };
    const Case cases[] = {
        {"router jitter explains half on Wi-Fi", LinkKind::wifi, 15.0, false, V::local_wifi},
        {"router jitter under 10 ms explains nothing", LinkKind::wifi, 9.0, false, V::provider_problem},
        {"under a VPN", LinkKind::wifi, 15.0, true, V::vpn_path},
        {"on a mobile link", LinkKind::mobile, 15.0, false, V::provider_problem},
        {"wired", LinkKind::wired, 20.0, false, V::local_wired},
    };
    for (const auto& c : cases) {
        auto m = healthy_measurement();
        m.link = c.link;
        m.router = series("192.168.1.1", 30, 30, 2.0, c.router_jitter);
        m.platform.vpn_active = c.vpn;
        EXPECT_EQ(finalize_findings({unstable()}, m).verdict.kind, c.expected) << c.name;
    }
}

TEST(FinalizeFindings, MobileLinksLoseHomeAdvice)
{
    auto m = healthy_measurement();
    m.link = LinkKind::vpn;
    m.cellular = true;
    auto finding = make(Severity::problem, K::no_internet);
    finding.causes = {C::vpn_down, C::router_no_uplink, C::isp_outage};
    finding.steps = {S::reconnect_vpn, S::try_other_vpn_server, S::try_other_vpn_protocol, S::turn_off_vpn, S::restart_router};
    auto emptied = make(Severity::warning, K::wifi_24ghz, {{"frequency_mhz", 2412}});
    emptied.causes = {C::band_24_crowded};
    emptied.steps = {S::use_5ghz};
    const auto result = finalize_findings({finding, emptied}, m);
    ASSERT_EQ(result.findings.size(), 2u);
    EXPECT_EQ(result.findings[0].causes, (std::vector<C>{C::vpn_down, C::isp_outage}));
    EXPECT_EQ(result.findings[0].steps,
        (std::vector<S>{S::reconnect_vpn, S::try_other_vpn_server, S::try_other_vpn_protocol, S::turn_off_vpn}));
    EXPECT_TRUE(result.findings[1].causes.empty());
    EXPECT_TRUE(result.findings[1].steps.empty());
}

TEST(FindingCatalogue, JsonForms)
{
    Finding bare = make(Severity::ok, K::mtu_ok);
    EXPECT_EQ(json::compact(json::Json(bare)),
        R"({"severity":"ok","what":{"kind":"mtu_ok"},"causes":[],"steps":[],"goto":null})");
    Finding portal = make(Severity::problem, K::captive_portal, {{"host", nullptr}});
    portal.causes = {C::public_wifi_login};
    portal.steps = {S::open_login_page};
    portal.offers_kestrelin = true;
    EXPECT_EQ(json::compact(json::Json(portal)),
        R"({"severity":"problem","what":{"kind":"captive_portal","host":null},"causes":["public_wifi_login"],"steps":["open_login_page"],"goto":"kestrelin"})");
    EXPECT_EQ(json::compact(json::Json(Verdict{.severity = Severity::warning, .kind = V::slow_speed, .download_mbps = 4.2})),
        R"({"severity":"warning","what":{"kind":"slow_speed","download_mbps":4.2}})");
    EXPECT_EQ(json::compact(json::Json(Verdict{.severity = Severity::warning, .kind = V::minor, .count = 3})),
        R"({"severity":"warning","what":{"kind":"minor","count":3}})");
    // The last value of every list has the catalogue's text.
    EXPECT_EQ(cause_text(C::vpn_no_ping), "vpn_no_ping");
    EXPECT_EQ(step_text(S::use_cable_for_test), "use_cable_for_test");
    EXPECT_EQ(kind_text(K::target_slow), "target_slow");
    EXPECT_EQ(verdict_kind_text(V::all_good), "all_good");
    EXPECT_EQ(kind_text(K::web_blocked), "web_blocked");
    EXPECT_EQ(kind_text(K::mtu_black_hole), "mtu_black_hole");
    EXPECT_EQ(verdict_kind_text(V::web_blocked), "web_blocked");
    EXPECT_EQ(verdict_kind_text(V::mtu_black_hole), "mtu_black_hole");
}

} // namespace
} // namespace vessa::diagnosis
