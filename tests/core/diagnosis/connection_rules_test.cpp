#include <gtest/gtest.h>

#include "core/diagnosis/rules.hpp"
#include "tests/core/diagnosis/measurement_fixtures.hpp"

namespace vessa::diagnosis {
namespace {

using test::count_kind;
using test::evaluate;
using test::find_kind;
using test::healthy_measurement;
using test::series;
using C = FindingCause;
using S = FindingStep;
using K = FindingKindId;

TEST(DiagnosisRules, HealthyNetworkIsAllGood)
{
    const auto result = evaluate(healthy_measurement());
    EXPECT_EQ(result.verdict, (Verdict{.severity = Severity::ok, .kind = VerdictKindId::all_good}));
    for (const auto kind : {K::router_ok, K::internet_ok, K::dns_ok, K::dual_stack_ok, K::mtu_ok, K::reach_ok,
             K::clock_ok, K::speed_ok}) {
        EXPECT_NE(find_kind(result, kind), nullptr) << kind_text(kind);
    }
}

TEST(DiagnosisRules, NoInterfaceEndsTheRules)
{
    auto m = healthy_measurement();
    m.connected = false;
    m.platform.airplane_mode = true;
    const auto result = evaluate(m);
    ASSERT_EQ(result.findings.size(), 1u);
    const auto& finding = result.findings.front();
    EXPECT_EQ(finding.what.id, K::no_interface);
    EXPECT_EQ(finding.causes, (std::vector<C>{C::airplane_mode, C::connection_off}));
    EXPECT_EQ(finding.steps,
        (std::vector<S>{S::turn_off_airplane, S::turn_on_wifi_or_cable, S::reconnect_network, S::restart_device}));
    EXPECT_EQ(result.verdict.kind, VerdictKindId::no_network);
    EXPECT_EQ(result.verdict.severity, Severity::problem);
}

struct RouterCase {
    const char* name;
    std::uint32_t sent;
    std::uint32_t received;
    std::optional<double> avg;
    double jitter;
    bool internet;
    K expected;
    Severity severity;
};

TEST(DiagnosisRules, RouterSeriesEdges)
{
    const RouterCase cases[] = {
        {"one lost echo of ten is not unstable", 10, 9, 2.0, 1.0, true, K::router_ok, Severity::ok},
        {"two lost echoes are", 30, 28, 2.0, 1.0, true, K::router_unstable, Severity::warning},
        {"average of exactly 40 ms is fine", 30, 30, 40.0, 1.0, true, K::router_ok, Severity::ok},
        {"average of 40.1 ms is unstable", 30, 30, 40.1, 1.0, true, K::router_unstable, Severity::warning},
        {"jitter at the 20 ms cap is fine", 30, 30, 2.0, 20.0, true, K::router_ok, Severity::ok},
        {"jitter above the cap is unstable", 30, 30, 2.0, 20.1, true, K::router_unstable, Severity::warning},
        {"loss over five times the limit is a problem", 10, 8, 2.0, 1.0, true, K::router_unstable, Severity::problem},
        {"average above 150 ms is a problem", 30, 30, 151.0, 1.0, true, K::router_unstable, Severity::problem},
        {"silent router while the internet answers", 30, 0, std::nullopt, 0.0, true, K::router_no_ping, Severity::info},
        {"silent router and no internet", 30, 0, std::nullopt, 0.0, false, K::router_unreachable, Severity::problem},
    };
    for (const auto& c : cases) {
        auto m = healthy_measurement();
        m.router = series("192.168.1.1", c.sent, c.received, c.avg, c.jitter);
        if (!c.internet) {
            m.internet = series("1.1.1.1", 20, 0, std::nullopt, 0.0);
            m.internet_2.reset();
            m.tcp_443 = {{"1.1.1.1", 2500, ConnectOutcome::timeout}};
        }
        const auto result = evaluate(m);
        const auto* finding = find_kind(result, c.expected);
        ASSERT_NE(finding, nullptr) << c.name;
        EXPECT_EQ(finding->severity, c.severity) << c.name;
        EXPECT_EQ(find_kind(result, K::router_unreachable) != nullptr, c.expected == K::router_unreachable) << c.name;
    }
}

TEST(DiagnosisRules, RouterUnreachableAdviceFollowsTheLink)
{
    auto m = healthy_measurement();
    m.router = series("192.168.1.1", 30, 0, std::nullopt, 0.0);
    m.internet = series("1.1.1.1", 20, 0, std::nullopt, 0.0);
    m.internet_2.reset();
    m.tcp_443 = {{"1.1.1.1", 2500, ConnectOutcome::timeout}};
    m.link = LinkKind::wifi;
    auto result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::router_unreachable)->causes,
        (std::vector<C>{C::wifi_signal_weak, C::connection_off, C::router_overloaded}));
    EXPECT_EQ(result.verdict.kind, VerdictKindId::router_unreachable);
    // The no_internet that follows names the router as the likely cause.
    EXPECT_EQ(find_kind(result, K::no_internet)->causes,
        (std::vector<C>{C::router_no_uplink, C::modem_fault, C::isp_outage}));
}

TEST(DiagnosisRules, CaptivePortalSilencesTheRest)
{
    auto m = healthy_measurement();
    m.login = LoginProbe{.kind = LoginProbe::Kind::portal, .host = "login.hotel.example"};
    m.router = series("192.168.1.1", 30, 0, std::nullopt, 0.0);
    m.internet = series("1.1.1.1", 20, 0, std::nullopt, 0.0);
    m.internet_2.reset();
    m.tcp_443.clear();
    m.dns->os_lookups[0].ms.reset();
    m.speed_error = VessaError::not_supported();
    m.speed.reset();
    const auto result = evaluate(m);
    EXPECT_EQ(count_kind(result, K::captive_portal), 1u);
    for (const auto kind : {K::router_unreachable, K::no_internet, K::dns_failing, K::speed_test_failed, K::reach_ok}) {
        EXPECT_EQ(find_kind(result, kind), nullptr) << kind_text(kind);
    }
    EXPECT_EQ(find_kind(result, K::captive_portal)->what.data["host"], "login.hotel.example");
    EXPECT_EQ(result.verdict.kind, VerdictKindId::captive_portal);
}

TEST(DiagnosisRules, InternetInstabilityAndWhoIsBlamed)
{
    // Unstable internet behind an unstable router: only the router is reported.
    auto m = healthy_measurement();
    m.router = series("192.168.1.1", 30, 30, 60.0, 25.0);
    m.internet = series("1.1.1.1", 20, 20, 200.0, 40.0);
    auto result = evaluate(m);
    EXPECT_NE(find_kind(result, K::router_unstable), nullptr);
    EXPECT_EQ(find_kind(result, K::internet_unstable), nullptr);
    EXPECT_EQ(result.verdict.kind, VerdictKindId::local_wired);

    // Wired, router share 0.6 (a steady router whose jitter of 18.6 ms explains most of the
    // internet's 31 ms): restart_router named twice.
    m = healthy_measurement();
    m.router = series("192.168.1.1", 30, 30, 2.0, 18.6);
    m.internet = series("1.1.1.1", 20, 20, 60.0, 31.0);
    result = evaluate(m);
    const auto* unstable = find_kind(result, K::internet_unstable);
    ASSERT_NE(unstable, nullptr);
    EXPECT_EQ(unstable->steps, (std::vector<S>{S::restart_router, S::reduce_devices, S::retest_later, S::restart_router}));
    EXPECT_EQ(unstable->causes, (std::vector<C>{C::router_overloaded, C::network_congested, C::isp_congestion}));

    // Provider problem when the router explains nothing.
    m = healthy_measurement();
    m.internet = series("1.1.1.1", 20, 15, 80.0, 5.0);
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::internet_unstable)->severity, Severity::problem); // 25 % > 10 %
    EXPECT_EQ(result.verdict.kind, VerdictKindId::provider_problem);
}

TEST(DiagnosisRules, FilteredPingIsInformationOnly)
{
    auto m = healthy_measurement();
    m.internet = series("1.1.1.1", 10, 10, 20.0, 1.0);
    m.internet->via_tcp = true;
    m.ping_filtered = true;
    auto result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::ping_filtered)->causes, (std::vector<C>{C::ping_blocked}));
    EXPECT_EQ(result.verdict.kind, VerdictKindId::all_good);
    m.platform.vpn_active = true;
    m.platform.vpn_adapters = {"wg0"};
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::ping_filtered)->causes, (std::vector<C>{C::vpn_no_ping}));
}

TEST(DiagnosisRules, PathStopsAfterNoInternet)
{
    auto m = healthy_measurement();
    m.router = series("192.168.1.1", 30, 30, 2.0, 1.0);
    m.internet = series("1.1.1.1", 20, 0, std::nullopt, 0.0);
    m.internet_2.reset();
    m.tcp_443 = {{"1.1.1.1", 2500, ConnectOutcome::timeout}};
    m.path = {{1, "192.168.1.1", 1.0, false, PathSegment::home}, {2, "10.20.0.1", 8.0, false, PathSegment::provider},
        {3, std::nullopt, std::nullopt, false, PathSegment::unknown}};
    m.path_reached = false;
    const auto result = evaluate(m);
    const auto* stops = find_kind(result, K::path_stops);
    ASSERT_NE(stops, nullptr);
    EXPECT_EQ(kind_json(stops->what), (json::Json{{"kind", "path_stops"}, {"hop", 2}, {"ip", "10.20.0.1"}, {"segment", "provider"}}));
    EXPECT_EQ(stops->causes, (std::vector<C>{C::isp_outage, C::isp_line}));
    EXPECT_EQ(result.verdict.kind, VerdictKindId::no_internet);
}

TEST(DiagnosisRules, PathJumpMustPersist)
{
    struct Case {
        const char* name;
        std::vector<double> rtts;
        std::optional<std::uint8_t> hop;
    };
    const Case cases[] = {
        {"rise of 80 ms at hop 4 that stays", {1, 5, 10, 90, 85, 60}, 4},
        {"falls back below half of the rise", {1, 5, 10, 90, 85, 49}, std::nullopt},
        {"rise of 79 ms", {1, 5, 10, 89, 89, 89}, std::nullopt},
        {"the larger of two jumps wins", {1, 90, 90, 300, 300, 300}, 4},
    };
    for (const auto& c : cases) {
        auto m = healthy_measurement();
        m.path.clear();
        for (std::size_t i = 0; i < c.rtts.size(); ++i) {
            m.path.push_back({static_cast<std::uint8_t>(i + 1), "203.0.113." + std::to_string(i + 1), c.rtts[i],
                i + 1 == c.rtts.size(), PathSegment::beyond});
        }
        const auto result = evaluate(m);
        const auto* jump = find_kind(result, K::path_jump);
        ASSERT_EQ(jump != nullptr, c.hop.has_value()) << c.name;
        if (jump) {
            EXPECT_EQ(jump->what.data["hop"], *c.hop) << c.name;
            EXPECT_EQ(jump->severity, Severity::info) << c.name;
        }
    }
}

TEST(DiagnosisRules, DoubleNatNeedsAPrivateSecondHomeHop)
{
    const std::pair<const char*, bool> cases[] = {{"10.0.0.1", false}, {"192.168.0.1", true}, {"172.20.0.1", true},
        {"172.32.0.1", false}, {"192.168.1.1", false}};
    for (const auto& [second, expected] : cases) {
        auto m = healthy_measurement();
        m.path = {{1, "192.168.1.1", 1.0, false, PathSegment::home}, {2, second, 2.0, false, PathSegment::home},
            {3, "1.1.1.1", 20.0, true, PathSegment::beyond}};
        EXPECT_EQ(find_kind(evaluate(m), K::double_nat) != nullptr, expected) << second;
    }
}

TEST(DiagnosisRules, WifiSignalAndBand)
{
    auto m = healthy_measurement();
    m.link = LinkKind::wifi;
    m.platform.wifi = WifiInfo{.signal_dbm = -90, .frequency_mhz = 2437};
    const auto result = evaluate(m);
    const auto* weak = find_kind(result, K::wifi_weak_signal);
    ASSERT_NE(weak, nullptr);
    EXPECT_EQ(weak->severity, Severity::problem); // -90 dBm is 20 %
    EXPECT_EQ(kind_json(weak->what), (json::Json{{"kind", "wifi_weak_signal"}, {"signal_pct", 20}, {"signal_dbm", -90}}));
    EXPECT_NE(find_kind(result, K::wifi_24ghz), nullptr);
    EXPECT_EQ(result.verdict, (Verdict{.severity = Severity::problem, .kind = VerdictKindId::minor, .count = 1}));
}

TEST(DiagnosisRules, TargetFindings)
{
    auto m = healthy_measurement();
    m.target = TargetSummary{.id = "t1", .label = "Game", .stats = series("203.0.113.9", 10, 0, std::nullopt, 0.0)};
    auto result = evaluate(m);
    const auto* unreachable = find_kind(result, K::target_unreachable);
    ASSERT_NE(unreachable, nullptr);
    EXPECT_TRUE(unreachable->offers_kestrelin);
    m.target->stats = series("203.0.113.9", 10, 10, 180.0, 5.0);
    EXPECT_NE(find_kind(evaluate(m), K::target_slow), nullptr);
    // A slow target on a slow internet is the internet's finding, not the target's.
    m.internet = series("1.1.1.1", 20, 20, 180.0, 5.0);
    EXPECT_EQ(find_kind(evaluate(m), K::target_slow), nullptr);
}

TEST(DiagnosisRules, MobileCarrierReadings)
{
    auto m = healthy_measurement();
    m.link = LinkKind::mobile;
    m.router_ip.reset();
    m.router.reset();
    m.local_ip = "100.72.3.4";
    m.platform.mobile_reading = CellularInfo{.rsrp_dbm = -121, .sinr_db = -3};
    const auto result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::mobile_radio_weak)->severity, Severity::problem);
    EXPECT_EQ(find_kind(result, K::mobile_radio_noisy), nullptr);
    EXPECT_NE(find_kind(result, K::carrier_cgnat), nullptr);
}

} // namespace
} // namespace vessa::diagnosis
