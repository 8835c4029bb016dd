#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "core/diagnosis/rules.hpp"
#include "tests/core/diagnosis/measurement_fixtures.hpp"

namespace vessa::diagnosis {
namespace {

using test::direct_answer;
using test::evaluate;
using test::find_kind;
using test::healthy_measurement;
using test::series;
using resolverlookup::AnswerKind;
using resolvers::DnsServerKind;
using C = FindingCause;
using S = FindingStep;
using K = FindingKindId;

Measurement with_dns_times(double system_ms, std::optional<double> public_ms, bool vpn)
{
    auto m = healthy_measurement();
    m.internet->avg_ms.reset(); // the limit is then 300 ms
    m.dns->direct = {direct_answer("192.168.1.1", DnsServerKind::system, AnswerKind::ok, 0)};
    m.dns->direct[0].ms = static_cast<std::uint32_t>(system_ms);
    if (public_ms) {
        m.dns->direct.push_back(direct_answer("1.1.1.1", DnsServerKind::public_resolver, AnswerKind::ok,
            static_cast<std::uint32_t>(*public_ms)));
    }
    if (vpn) {
        m.platform.vpn_active = true;
        m.platform.vpn_adapters = {"wg0"};
    }
    return m;
}

TEST(DiagnosisServiceRules, DnsSpeedEdges)
{
    struct Case {
        const char* name;
        double system_ms;
        std::optional<double> public_ms;
        bool vpn;
        std::optional<K> expected;
    };
    const Case cases[] = {
        {"three times a fast public resolver", 120, 40, false, K::dns_slow_vs_public},
        {"below three times", 100, 40, false, std::nullopt},
        {"over the absolute limit, named against public", 350, 200, false, K::dns_slow_vs_public},
        {"the same under a VPN", 350, 200, true, std::nullopt},
        {"exactly the limit without public", 300, std::nullopt, false, K::dns_slow},
        {"just under the limit", 299, std::nullopt, false, std::nullopt},
        {"slow under a VPN without public", 300, std::nullopt, true, K::dns_slow},
    };
    for (const auto& c : cases) {
        const auto result = evaluate(with_dns_times(c.system_ms, c.public_ms, c.vpn));
        const bool slow = find_kind(result, K::dns_slow) || find_kind(result, K::dns_slow_vs_public);
        EXPECT_EQ(slow, c.expected.has_value()) << c.name;
        if (c.expected) {
            EXPECT_NE(find_kind(result, *c.expected), nullptr) << c.name;
            EXPECT_EQ(result.verdict.kind, VerdictKindId::dns_slow) << c.name;
        } else {
            EXPECT_NE(find_kind(result, K::dns_ok), nullptr) << c.name;
        }
    }
    const auto vpn_slow = evaluate(with_dns_times(300, std::nullopt, true));
    EXPECT_EQ(find_kind(vpn_slow, K::dns_slow)->causes, (std::vector<C>{C::vpn_dns}));
}

TEST(DiagnosisServiceRules, DnsSlowLimitFollowsTheInternetLatency)
{
    auto m = with_dns_times(350, std::nullopt, false);
    m.internet->avg_ms = 160.0; // limit 2 × 160 + 50 = 370
    EXPECT_EQ(find_kind(evaluate(m), K::dns_slow), nullptr);
    m.internet->avg_ms = 150.0; // limit 350
    EXPECT_NE(find_kind(evaluate(m), K::dns_slow), nullptr);
}

TEST(DiagnosisServiceRules, DnsFailing)
{
    auto m = healthy_measurement();
    for (auto& lookup : m.dns->os_lookups) {
        lookup.ms.reset();
    }
    m.dns->direct = {direct_answer("192.168.1.1", DnsServerKind::system, AnswerKind::timeout, 2500),
        direct_answer("1.1.1.1", DnsServerKind::public_resolver, AnswerKind::ok, 15)};
    auto result = evaluate(m);
    const auto* failing = find_kind(result, K::dns_failing);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->severity, Severity::problem);
    EXPECT_EQ(kind_json(failing->what),
        (json::Json{{"kind", "dns_failing"}, {"names_failed", 3}, {"names_total", 3}, {"public_works", true}}));
    // The router is one of the system's servers.
    EXPECT_EQ(failing->causes, (std::vector<C>{C::router_dns, C::isp_dns, C::dns_misconfigured}));
    EXPECT_EQ(result.verdict.kind, VerdictKindId::dns_failing);

    m.dns->servers = {*parse_ip("10.0.0.53")};
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::dns_failing)->causes, (std::vector<C>{C::isp_dns, C::dns_misconfigured, C::router_dns}));

    // One name of three failing is a warning, and no speed verdict is given then.
    m = healthy_measurement();
    m.dns->os_lookups[1].ms.reset();
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::dns_failing)->severity, Severity::warning);
    EXPECT_EQ(find_kind(result, K::dns_ok), nullptr);
}

// The dns check's lookups of three names, name by name: the router's resolver, then the three
// public ones. A time of 0 is a lookup lost (time-out after 2,950 ms).
Measurement with_lookups(const std::array<std::array<std::uint32_t, 4>, 3>& ms)
{
    static const char* const servers[] = {"192.168.1.1", "1.1.1.1", "8.8.8.8", "9.9.9.9"};
    auto m = healthy_measurement();
    m.dns->direct.clear();
    for (const auto& name : ms) {
        for (std::size_t s = 0; s < 4; ++s) {
            const auto kind = s == 0 ? DnsServerKind::system : DnsServerKind::public_resolver;
            m.dns->direct.push_back(name[s] == 0 ? direct_answer(servers[s], kind, AnswerKind::timeout, 2950)
                                                 : direct_answer(servers[s], kind, AnswerKind::ok, name[s]));
        }
    }
    return m;
}

// The reach check's lookups of ten sites through the system resolver, all answered at once but
// for the `again` first ones, asked again after their first ask ran out of time.
std::vector<OsLookup> site_lookups(std::size_t again)
{
    std::vector<OsLookup> lookups;
    for (std::size_t i = 0; i < 10; ++i) {
        lookups.push_back(OsLookup{.name = "site" + std::to_string(i) + ".example",
            .ms = i < again ? 5040u + static_cast<std::uint32_t>(i) : 30u,
            .asked_again = i < again});
    }
    return lookups;
}

// Both sides of the DNS comparison measured alike, over every lookup the diagnosis made through
// the system resolver: a loss on the line is the line's, as far as the line's samples allow, and a
// resolver that loses more than that is slow, whether the line is stable or only jittery. One lost
// lookup in ten is allowed for loss the line's samples did not show, so a resolver that loses that
// rarely can still read as healthy.
TEST(DiagnosisServiceRules, DnsFindingsTellTheLinesLossFromTheResolvers)
{
    const struct Case {
        const char* name;
        Measurement m;
        std::optional<K> dns_kind; // the DNS rules' finding
        std::optional<double> system_ms;
    } cases[] = {
        {"a lossy line where the public servers lost more than the router (line found unstable)",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {28, 0, 34, 33}, {2004, 34, 34, 0}}});
                m.internet = series("1.1.1.1", 20, 19, 20.0, 2.0);
                return m;
            }(),
            K::dns_ok, 22.5},
        {"the same while the echoes lost none",
            with_lookups({{{17, 34, 34, 35}, {28, 0, 34, 33}, {2004, 34, 34, 0}}}), K::dns_ok, 22.5},
        {"a router slow on every name beside lossy public servers",
            with_lookups({{{700, 34, 34, 35}, {650, 0, 34, 33}, {720, 34, 34, 0}}}), K::dns_slow_vs_public, 690.0},
        {"a router that lost two of its six lookups where the public servers lost one of nine: a line "
         "whose samples lost one in 39 may lose that many",
            with_lookups({{{0, 34, 34, 35}, {0, 0, 34, 33}, {20, 34, 34, 34}}}), K::dns_ok, 20.0},
        {"a router that lost four of its six lookups where the public servers lost one of nine",
            [] {
                auto m = with_lookups({{{0, 34, 34, 35}, {0, 0, 34, 33}, {0, 34, 34, 34}}});
                m.dns->os_lookups[0].ms = 2030;
                m.dns->os_lookups[0].asked_again = true;
                return m;
            }(),
            K::dns_slow_vs_public, (2030.0 + 22.0 + 24.0) / 3},
        {"a resolver that needed a second ask for one name in three on a clean line",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {20, 34, 34, 33}, {19, 34, 34, 34}}});
                m.dns->os_lookups[0].ms = 2030;
                m.dns->os_lookups[0].asked_again = true;
                return m;
            }(),
            K::dns_slow_vs_public, (2030.0 + 22.0 + 24.0) / 3},
        {"a resolver that lost one direct lookup on a clean line",
            with_lookups({{{0, 34, 34, 35}, {20, 34, 34, 33}, {19, 34, 34, 34}}}), K::dns_slow_vs_public,
            (2950.0 + 20.0 + 19.0) / 3},
        {"a clean line and a fast resolver",
            with_lookups({{{17, 34, 34, 35}, {20, 34, 34, 33}, {19, 34, 34, 34}}}), K::dns_ok, 56.0 / 3},
        {"a line unstable by its jitter alone, which lost no echo, and a router that lost two lookups",
            [] {
                auto m = with_lookups({{{0, 34, 34, 35}, {0, 34, 34, 33}, {20, 34, 34, 34}}});
                m.internet = series("1.1.1.1", 20, 20, 40.0, 60.0);
                return m;
            }(),
            K::dns_slow_vs_public, (2950.0 + 2950.0 + 20.0) / 3},
        {"a line unstable by its loss, which explains the one lookup the router lost",
            [] {
                auto m = with_lookups({{{0, 34, 34, 35}, {20, 34, 34, 33}, {19, 34, 34, 34}}});
                m.internet = series("1.1.1.1", 20, 17, 20.0, 2.0);
                return m;
            }(),
            K::dns_ok, 19.5},
        {"one second ask among the dns check's and ten sites' lookups, all else prompt",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {20, 34, 34, 33}, {19, 34, 34, 34}}});
                m.site_lookups = site_lookups(1);
                return m;
            }(),
            K::dns_ok, 56.0 / 3},
        {"the dns check's lookups prompt, and three of ten sites asked again",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {20, 34, 34, 33}, {19, 34, 34, 34}}});
                m.site_lookups = site_lookups(3);
                return m;
            }(),
            K::dns_slow_vs_public, (20.0 + 22.0 + 24.0 + 5040.0 + 5041.0 + 5042.0 + 7 * 30.0) / 13},
        {"three of ten sites asked again on a line that lost one datagram in ten",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {20, 0, 34, 33}, {19, 34, 34, 34}}});
                m.site_lookups = site_lookups(3);
                m.internet = series("1.1.1.1", 20, 18, 20.0, 2.0);
                m.internet_2 = series("8.8.8.8", 10, 9, 22.0, 2.0);
                return m;
            }(),
            K::dns_ok, 56.0 / 3},
        {"a clean line and a router that answers two names of three seconds late, losing nothing",
            with_lookups({{{20, 30, 31, 29}, {1500, 30, 32, 30}, {1800, 29, 30, 31}}}), K::dns_slow_vs_public,
            (20.0 + 1500.0 + 1800.0) / 3},
        {"the same with four prompt lookups of sites",
            [] {
                auto m = with_lookups({{{20, 30, 31, 29}, {1500, 30, 32, 30}, {1800, 29, 30, 31}}});
                m.site_lookups = site_lookups(0);
                m.site_lookups.resize(4);
                return m;
            }(),
            K::dns_slow_vs_public, (20.0 + 1500.0 + 1800.0) / 3},
        {"the public resolvers' late answers on a clean line are their own time",
            with_lookups({{{120, 30, 1500, 30}, {122, 30, 30, 1600}, {124, 1700, 30, 30}}}), K::dns_ok, 122.0},
        {"a lossy line whose samples lost only one of 39, and three of ten sites asked again",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {20, 0, 34, 33}, {19, 34, 34, 34}}});
                m.site_lookups = site_lookups(3);
                return m;
            }(),
            K::dns_ok, 56.0 / 3},
        {"the line's one lost sample of 39 does not explain six of ten sites asked again",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {20, 0, 34, 33}, {19, 34, 34, 34}}});
                m.site_lookups = site_lookups(6);
                return m;
            }(),
            K::dns_slow_vs_public,
            (20.0 + 22.0 + 24.0 + 5040.0 + 5041.0 + 5042.0 + 5043.0 + 5044.0 + 5045.0 + 4 * 30.0) / 13},
        {"a target beyond the router lost an echo where the internet's and the public lookups lost none",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {20, 34, 34, 33}, {19, 34, 34, 34}}});
                m.site_lookups = site_lookups(3);
                m.target = TargetSummary{.id = "t1", .label = "Game", .stats = series("93.184.216.34", 10, 9, 40.0, 2.0)};
                return m;
            }(),
            K::dns_ok, 56.0 / 3},
        {"a target on the home network that lost an echo says nothing of the line",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {20, 34, 34, 33}, {19, 34, 34, 34}}});
                m.site_lookups = site_lookups(3);
                m.target = TargetSummary{.id = "t1", .label = "NAS", .stats = series("192.168.1.20", 10, 9, 2.0, 0.5)};
                return m;
            }(),
            K::dns_slow_vs_public, (20.0 + 22.0 + 24.0 + 5040.0 + 5041.0 + 5042.0 + 7 * 30.0) / 13},
        {"a site's lookup that failed at once, as a name that does not exist does, lost nothing",
            [] {
                auto m = with_lookups({{{17, 34, 34, 35}, {20, 34, 34, 33}, {19, 34, 34, 34}}});
                m.site_lookups = site_lookups(0);
                m.site_lookups[0].ms.reset();
                m.site_lookups[1].ms.reset();
                return m;
            }(),
            K::dns_ok, 56.0 / 3},
    };
    for (const auto& c : cases) {
        const auto result = evaluate(c.m);
        const Finding* dns = nullptr;
        for (const auto& f : result.findings) {
            if (f.what.id == K::dns_ok || f.what.id == K::dns_slow || f.what.id == K::dns_slow_vs_public
                || f.what.id == K::dns_failing) {
                EXPECT_EQ(dns, nullptr) << c.name;
                dns = &f;
            }
        }
        ASSERT_NE(dns, nullptr) << c.name;
        EXPECT_EQ(kind_text(dns->what.id), kind_text(*c.dns_kind)) << c.name;
        EXPECT_NEAR(dns->what.data["system_ms"].get<double>(), *c.system_ms, 0.01) << c.name;
        if (dns->what.id != K::dns_ok) {
            EXPECT_NE(result.verdict.kind, VerdictKindId::all_good) << c.name;
        }
        // The report shows the time the finding judged.
        EXPECT_NEAR(dns_times(c.m).system_ms.value_or(-1.0), *c.system_ms, 0.01) << c.name;
    }
}

// A name that failed on an unstable line, which the public resolvers answered, is the line's
// symptom: said with the line's causes and steps, never "use public DNS".
TEST(DiagnosisServiceRules, NameFailedOnAnUnstableLineIsTheLines)
{
    auto m = with_lookups({{{17, 34, 34, 35}, {20, 34, 0, 33}, {19, 34, 34, 34}}});
    m.dns->os_lookups[1].ms.reset();
    m.dns->os_lookups[1].asked_again = true;
    m.internet = series("1.1.1.1", 20, 19, 20.0, 2.0);
    auto result = evaluate(m);
    const auto* line = find_kind(result, K::internet_unstable);
    const auto* failing = find_kind(result, K::dns_failing);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->severity, Severity::warning);
    EXPECT_EQ(failing->causes, line->causes);
    EXPECT_EQ(failing->steps, line->steps);
    EXPECT_EQ(std::ranges::count(failing->steps, S::use_public_dns), 0);
    EXPECT_EQ(result.verdict.kind, VerdictKindId::provider_problem);

    // No public resolver answered that name either: the resolvers' advice stands.
    m.dns->direct[5] = direct_answer("1.1.1.1", DnsServerKind::public_resolver, AnswerKind::timeout, 2950);
    m.dns->direct[7] = direct_answer("9.9.9.9", DnsServerKind::public_resolver, AnswerKind::timeout, 2950);
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::dns_failing)->causes, (std::vector<C>{C::isp_dns, C::router_dns, C::dns_misconfigured}));

    // The same failure on a line found stable is the resolver's.
    const std::vector<S> resolvers_steps{S::use_public_dns, S::flush_dns_cache, S::restart_router};
    m = with_lookups({{{17, 34, 34, 35}, {20, 34, 0, 33}, {19, 34, 34, 34}}});
    m.dns->os_lookups[1].ms.reset();
    m.dns->os_lookups[1].asked_again = true;
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::dns_failing)->steps, resolvers_steps);

    // A line unstable by its jitter alone loses no lookup: the router that lost its direct lookup
    // of the name too, while every public resolver answered, is the one to blame.
    m = with_lookups({{{17, 34, 34, 35}, {0, 34, 34, 33}, {19, 34, 34, 34}}});
    m.dns->os_lookups[1].ms.reset();
    m.dns->os_lookups[1].asked_again = true;
    m.internet = series("1.1.1.1", 20, 20, 40.0, 60.0);
    result = evaluate(m);
    ASSERT_NE(find_kind(result, K::internet_unstable), nullptr);
    EXPECT_EQ(find_kind(result, K::dns_failing)->steps, resolvers_steps);

    // Nor does a lossy line explain a resolver that lost most of the sites' lookups besides.
    m = with_lookups({{{17, 34, 34, 35}, {20, 34, 0, 33}, {19, 34, 34, 34}}});
    m.dns->os_lookups[1].ms.reset();
    m.dns->os_lookups[1].asked_again = true;
    m.internet = series("1.1.1.1", 20, 19, 20.0, 2.0);
    m.site_lookups = site_lookups(6);
    result = evaluate(m);
    ASSERT_NE(find_kind(result, K::internet_unstable), nullptr);
    EXPECT_EQ(find_kind(result, K::dns_failing)->steps, resolvers_steps);
}

TEST(DiagnosisServiceRules, DnsTampering)
{
    auto m = healthy_measurement();
    dnsintercept::InterceptionReport report;
    report.unrouted_answered = true;
    report.verdict = dnsintercept::InterceptVerdict::catch_all;
    m.dns->interception = report;
    auto result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::dns_catch_all)->severity, Severity::warning);
    // A catch-all resolver alone is no tampering verdict.
    EXPECT_EQ(result.verdict.kind, VerdictKindId::minor);

    m.dns->nxdomain_rewritten_to = "198.51.100.7";
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::dns_nxdomain_rewritten)->what.data["address"], "198.51.100.7");
    EXPECT_EQ(result.verdict.kind, VerdictKindId::dns_tampered);

    m = healthy_measurement();
    dnsintercept::ServerIdentity impostor;
    impostor.identity = dnsintercept::IdentityKind::impostor;
    report = {};
    report.servers = {impostor, impostor};
    report.verdict = dnsintercept::InterceptVerdict::redirected;
    m.dns->interception = report;
    result = evaluate(m);
    const auto* intercepted = find_kind(result, K::dns_intercepted);
    ASSERT_NE(intercepted, nullptr);
    EXPECT_EQ(intercepted->what.data["impostors"], 2);
    EXPECT_TRUE(intercepted->offers_kestrelin);
    EXPECT_EQ(result.verdict.kind, VerdictKindId::dns_tampered);

    // Under a clean VPN the tunnel's own resolver answering everything is only information.
    m.platform.vpn_active = true;
    m.platform.vpn_adapters = {"wg0"};
    m.dns->interception->verdict = dnsintercept::InterceptVerdict::catch_all;
    m.vpn_checks = VpnChecks{};
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::vpn_dns_catch_all)->severity, Severity::info);
    EXPECT_EQ(find_kind(result, K::dns_intercepted), nullptr);

    m = healthy_measurement();
    m.dns->os_lookups[0].bogon = true;
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::dns_poisoned)->what.data["names"], 1);
    EXPECT_EQ(result.verdict.kind, VerdictKindId::dns_tampered);
}

TEST(DiagnosisServiceRules, MtuEdges)
{
    const std::tuple<std::uint32_t, std::optional<std::uint32_t>, K> cases[] = {
        {1500, std::nullopt, K::mtu_ok},
        {1400, std::nullopt, K::mtu_reduced},
        {1399, std::nullopt, K::mtu_low},
        {1356, 1420, K::mtu_vpn},
        {1355, 1420, K::mtu_low},
    };
    for (const auto& [path_mtu, tunnel_mtu, expected] : cases) {
        auto m = healthy_measurement();
        m.mtu = MtuResult{.bytes = path_mtu};
        if (tunnel_mtu) {
            m.platform.vpn_active = true;
            m.platform.vpn_adapters = {"wg0"};
            m.platform.vpn_interface = VpnInterface{.name = "wg0", .mtu = tunnel_mtu};
        }
        EXPECT_NE(find_kind(evaluate(m), expected), nullptr) << path_mtu;
    }
}

TEST(DiagnosisServiceRules, ClockEdges)
{
    const std::tuple<std::int64_t, std::optional<Severity>, bool> cases[] = {
        {119, std::nullopt, true},
        {-119, std::nullopt, true},
        {120, Severity::warning, true},
        {-3600, Severity::problem, false},
        {std::numeric_limits<std::int64_t>::min(), Severity::problem, false},
    };
    for (const auto& [skew, severity, ahead] : cases) {
        auto m = healthy_measurement();
        m.clock_skew_s = skew;
        const auto result = evaluate(m);
        if (!severity) {
            EXPECT_NE(find_kind(result, K::clock_ok), nullptr) << skew;
            continue;
        }
        const auto* finding = find_kind(result, K::clock_skew);
        ASSERT_NE(finding, nullptr) << skew;
        EXPECT_EQ(finding->severity, *severity) << skew;
        EXPECT_EQ(finding->what.data["ahead"], skew > 0) << skew;
        EXPECT_EQ(result.verdict.kind, VerdictKindId::clock_wrong) << skew;
    }
    auto m = healthy_measurement();
    m.clock_skew_s = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(find_kind(evaluate(m), K::clock_skew)->what.data["skew_s"], 4'294'967'295u);
}

TEST(DiagnosisServiceRules, SpeedEdges)
{
    struct Case {
        const char* name;
        double down;
        double up;
        settings::ScoreMode mode;
        std::optional<K> kind;
        Severity severity;
    };
    const Case cases[] = {
        {"5 Mbps is enough in slow mode", 5, 2, settings::ScoreMode::slow, std::nullopt, Severity::ok},
        {"5 Mbps is slow otherwise", 5, 2, settings::ScoreMode::standard, K::speed_slow_download, Severity::warning},
        {"below a fifth of the expected is a problem", 1.9, 2, settings::ScoreMode::standard, K::speed_slow_download, Severity::problem},
        {"an upload of exactly a fifth is not slow", 50, 2, settings::ScoreMode::standard, std::nullopt, Severity::ok},
        {"an upload below a quarter of it is a problem", 50, 0.49, settings::ScoreMode::standard, K::speed_slow_upload, Severity::problem},
    };
    for (const auto& c : cases) {
        auto m = healthy_measurement();
        m.speed->download_mbps = c.down;
        m.speed->upload_mbps = c.up;
        const auto result = evaluate(m, c.mode);
        if (!c.kind) {
            EXPECT_NE(find_kind(result, K::speed_ok), nullptr) << c.name;
            continue;
        }
        const auto* finding = find_kind(result, *c.kind);
        ASSERT_NE(finding, nullptr) << c.name;
        EXPECT_EQ(finding->severity, c.severity) << c.name;
    }
}

TEST(DiagnosisServiceRules, BufferbloatAndLinkLimit)
{
    const std::tuple<double, std::uint32_t, std::optional<Severity>> bloat[] = {
        {79.9, 10, std::nullopt}, // 59.9 ms added
        {80.0, 10, Severity::warning},
        {220.0, 10, Severity::problem},
        {300.0, 4, std::nullopt}, // too few answers under load
    };
    for (const auto& [loaded, received, severity] : bloat) {
        auto m = healthy_measurement();
        m.speed->loaded = series("1.1.1.1", 10, received, loaded, 5.0);
        const auto result = evaluate(m);
        const auto* finding = find_kind(result, K::bufferbloat);
        ASSERT_EQ(finding != nullptr, severity.has_value()) << loaded;
        if (finding) {
            EXPECT_EQ(finding->severity, *severity) << loaded;
        }
    }
    auto m = healthy_measurement();
    m.speed->loaded = series("1.1.1.1", 10, 10, 120.0, 5.0);
    EXPECT_EQ(evaluate(m).verdict.kind, VerdictKindId::bufferbloat);

    const std::tuple<std::uint32_t, double, bool> limits[] = {{100, 70, true}, {100, 69, false}, {0, 70, false}, {201, 200, false}};
    for (const auto& [link, down, expected] : limits) {
        auto limited = healthy_measurement();
        limited.platform.link_speed_mbps = link;
        limited.speed->download_mbps = down;
        EXPECT_EQ(find_kind(evaluate(limited), K::link_limits_speed) != nullptr, expected) << link << " " << down;
    }
}

TEST(DiagnosisServiceRules, ReachAndTls)
{
    auto m = healthy_measurement();
    m.reach = ReachSummary{.scope = ReachScope::domestic_only, .domestic_reached = 3, .domestic_total = 3,
        .international_reached = 0, .international_total = 4};
    auto result = evaluate(m);
    EXPECT_EQ(kind_json(find_kind(result, K::international_cut)->what),
        (json::Json{{"kind", "international_cut"}, {"domestic_ok", 3}, {"domestic_total", 3}, {"international_ok", 0},
            {"international_total", 4}}));
    EXPECT_EQ(result.verdict.kind, VerdictKindId::international_cut);

    m = healthy_measurement();
    m.reach->international_failed = 1;
    m.reach->international_reached = 2;
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::sites_unreachable)->what.data["failed"], 1);
    EXPECT_EQ(find_kind(result, K::reach_ok), nullptr);

    m = healthy_measurement();
    m.untrusted_certs = 2;
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::tls_intercepted)->severity, Severity::warning);
}

// Pings and lookups pass, but no control site opens: the three connects to port 443 timed out
// (or were reset), the sites were not reached and the speed test broke off.
Measurement web_out_of_use(ConnectOutcome connects)
{
    auto m = healthy_measurement();
    m.tcp_443 = {{"1.1.1.1", 2500, connects}, {"8.8.8.8", 2500, connects}, {"9.9.9.9", 2500, connects}};
    m.ipv4_connect_ms.reset();
    m.reach = ReachSummary{.scope = ReachScope::offline, .domestic_reached = 0, .domestic_total = 3,
        .international_reached = 0, .international_total = 5, .international_failed = 5};
    m.speed.reset();
    m.speed_error = VessaError::network("timed out");
    return m;
}

TEST(DiagnosisServiceRules, WebOutOfUseWhilePingsPassIsAProblem)
{
    for (const auto connects : {ConnectOutcome::timeout, ConnectOutcome::refused}) {
        const auto result = evaluate(web_out_of_use(connects));
        const auto* blocked = find_kind(result, K::web_blocked);
        ASSERT_NE(blocked, nullptr);
        EXPECT_EQ(blocked->severity, Severity::problem);
        EXPECT_EQ(kind_json(blocked->what), (json::Json{{"kind", "web_blocked"}, {"connect_ok", 0}, {"connect_total", 3},
                                                 {"sites_ok", 0}, {"sites_total", 8}}));
        EXPECT_FALSE(blocked->causes.empty());
        EXPECT_FALSE(blocked->steps.empty());
        EXPECT_EQ(result.verdict, (Verdict{.severity = Severity::problem, .kind = VerdictKindId::web_blocked}));
        EXPECT_EQ(result.findings.front().what.id, K::web_blocked);
    }

    // Behind a captive portal the login page explains it; without a DNS answer the DNS findings do.
    auto portal = web_out_of_use(ConnectOutcome::timeout);
    portal.login = LoginProbe{.kind = LoginProbe::Kind::portal};
    EXPECT_EQ(find_kind(evaluate(portal), K::web_blocked), nullptr);
    auto no_dns = web_out_of_use(ConnectOutcome::timeout);
    no_dns.reach->scope = ReachScope::no_dns;
    EXPECT_EQ(find_kind(evaluate(no_dns), K::web_blocked), nullptr);
    // A resolver that sends every name to one address explains the unreached sites.
    auto catch_all = web_out_of_use(ConnectOutcome::timeout);
    catch_all.dns->nxdomain_rewritten_to = "203.0.113.99";
    const auto tampered = evaluate(catch_all);
    EXPECT_EQ(find_kind(tampered, K::web_blocked), nullptr);
    EXPECT_EQ(tampered.verdict.kind, VerdictKindId::dns_tampered);
    // Some sites opened: the reach rules judge the rest.
    auto partial = web_out_of_use(ConnectOutcome::timeout);
    partial.reach = ReachSummary{.scope = ReachScope::full, .domestic_reached = 3, .domestic_total = 3,
        .international_reached = 4, .international_total = 5, .international_failed = 1};
    EXPECT_EQ(find_kind(evaluate(partial), K::web_blocked), nullptr);
}

// Connections to port 443 open, yet no control site loads: what failed decides the headline.
TEST(DiagnosisServiceRules, WebOutOfUseWithConnectionsOpenSaysWhatFailed)
{
    // Every certificate untrusted: interception heads the report, said once, with its causes.
    auto intercepted = web_out_of_use(ConnectOutcome::connected);
    intercepted.untrusted_certs = 5;
    auto result = evaluate(intercepted);
    EXPECT_EQ(find_kind(result, K::web_blocked), nullptr);
    EXPECT_EQ(result.verdict, (Verdict{.severity = Severity::problem, .kind = VerdictKindId::tls_intercepted}));
    ASSERT_FALSE(result.findings.empty());
    const Finding& headline = result.findings.front();
    EXPECT_EQ(headline.what.id, K::tls_intercepted);
    EXPECT_EQ(headline.severity, Severity::problem);
    EXPECT_EQ(headline.what.data["sites"], 5);
    EXPECT_EQ(headline.causes, (std::vector<C>{C::untrusted_network, C::https_inspection, C::workplace_proxy}));
    EXPECT_EQ(std::ranges::count_if(result.findings, [](const Finding& f) { return f.what.id == K::tls_intercepted; }), 1);

    // Pages stall and the path MTU could not be told: large packets lost comes first, and the
    // headline says connections open.
    auto stalled = web_out_of_use(ConnectOutcome::connected);
    stalled.mtu.reset();
    result = evaluate(stalled);
    const auto* blocked = find_kind(result, K::web_blocked);
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->what.data["connect_ok"], 3);
    EXPECT_EQ(blocked->causes, (std::vector<C>{C::large_packets_lost, C::direct_blocked, C::isp_line}));
    EXPECT_EQ(blocked->steps.front(), S::lower_mtu);
    EXPECT_EQ(result.verdict, (Verdict{.severity = Severity::problem, .kind = VerdictKindId::web_stalled}));

    // Full-size packets were seen to pass: not the packet size, something on the way.
    stalled.mtu = MtuResult{.bytes = 1500};
    result = evaluate(stalled);
    blocked = find_kind(result, K::web_blocked);
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->causes, (std::vector<C>{C::direct_blocked, C::national_restriction}));
    EXPECT_EQ(blocked->steps, (std::vector<S>{S::restart_router, S::try_other_network, S::contact_isp}));
}

TEST(DiagnosisServiceRules, LowMtuBesideUnreachableSitesIsABlackHole)
{
    struct Case {
        const char* name;
        std::uint32_t path_mtu;
        bool sites_open;
        std::optional<std::uint32_t> tunnel_mtu;
        K expected;
        Severity severity;
    };
    const Case cases[] = {
        {"low MTU, sites open", 1280, true, std::nullopt, K::mtu_low, Severity::warning},
        {"low MTU, no site opens", 1280, false, std::nullopt, K::mtu_black_hole, Severity::problem},
        {"slightly reduced MTU, no site opens", 1492, false, std::nullopt, K::mtu_black_hole, Severity::problem},
        {"full MTU, no site opens", 1500, false, std::nullopt, K::mtu_ok, Severity::ok},
        {"tunnel MTU, no site opens", 1356, false, 1420, K::mtu_black_hole, Severity::problem},
        {"tunnel MTU, sites open", 1356, true, 1420, K::mtu_vpn, Severity::info},
    };
    for (const auto& c : cases) {
        auto m = c.sites_open ? healthy_measurement() : web_out_of_use(ConnectOutcome::connected);
        m.mtu = MtuResult{.bytes = c.path_mtu};
        if (c.tunnel_mtu) {
            m.platform.vpn_active = true;
            m.platform.vpn_adapters = {"wg0"};
            m.platform.vpn_interface = VpnInterface{.name = "wg0", .mtu = c.tunnel_mtu};
        }
        const auto result = evaluate(m);
        const auto* mtu = find_kind(result, c.expected);
        ASSERT_NE(mtu, nullptr) << c.name;
        EXPECT_EQ(mtu->severity, c.severity) << c.name;
        if (c.expected == K::mtu_black_hole) {
            EXPECT_EQ(mtu->what.data["mtu_bytes"], c.path_mtu) << c.name;
            // The black hole explains the unreachable sites: one finding, and it decides.
            EXPECT_EQ(find_kind(result, K::web_blocked), nullptr) << c.name;
            EXPECT_EQ(find_kind(result, K::mtu_low), nullptr) << c.name;
            EXPECT_EQ(result.verdict, (Verdict{.severity = Severity::problem, .kind = VerdictKindId::mtu_black_hole}))
                << c.name;
        }
    }
}

// A provider line that loses packets, alone or beside a path MTU black hole (pages hang on their
// first full-size packets), with names that did or did not answer: the loss and a resolver that
// failed one name of three never hide the black hole, and a name that answered when asked again
// is no DNS fault.
TEST(DiagnosisServiceRules, LossyLineAndFailedNamesBesideABlackHole)
{
    struct Case {
        const char* name;
        std::uint32_t pings_answered; // of 20 to the internet
        bool black_hole;
        std::uint32_t names_failed;   // of the three looked up
        bool first_query_lost;        // the system resolver's direct lookup went unanswered
        VerdictKindId verdict;
        Severity severity;
        std::vector<K> urgent;        // the problems and warnings, worst first
    };
    const Case cases[] = {
        {"a lossy line alone", 19, false, 0, false, VerdictKindId::provider_problem, Severity::warning,
            {K::internet_unstable}},
        {"a lossy line, one name answered when asked again", 19, false, 0, true, VerdictKindId::provider_problem,
            Severity::warning, {K::internet_unstable}},
        {"a lossy line, one name never answered", 19, false, 1, false, VerdictKindId::provider_problem,
            Severity::warning, {K::internet_unstable, K::dns_failing}},
        {"a black hole on a lossy line, one name of three failed", 19, true, 1, false, VerdictKindId::mtu_black_hole,
            Severity::problem, {K::mtu_black_hole, K::internet_unstable, K::dns_failing}},
        {"a black hole on a line at 20 % loss", 16, true, 0, false, VerdictKindId::mtu_black_hole, Severity::problem,
            {K::internet_unstable, K::mtu_black_hole}},
        {"a black hole while no name resolved", 20, true, 3, false, VerdictKindId::dns_failing, Severity::problem,
            {K::dns_failing, K::mtu_low}},
    };
    for (const auto& c : cases) {
        auto m = c.black_hole ? web_out_of_use(ConnectOutcome::connected) : healthy_measurement();
        if (c.black_hole) {
            m.mtu = MtuResult{.bytes = 1280};
        }
        m.internet = series("1.1.1.1", 20, c.pings_answered, 20.0, 2.0);
        for (std::uint32_t i = 0; i < c.names_failed; ++i) {
            m.dns->os_lookups[i].ms.reset();
        }
        if (c.first_query_lost) {
            m.dns->direct[0] = direct_answer("192.168.1.1", DnsServerKind::system, AnswerKind::timeout, 2950);
            m.dns->os_lookups[0].ms = 31;
        }
        const auto result = evaluate(m);
        EXPECT_EQ(verdict_kind_text(result.verdict.kind), verdict_kind_text(c.verdict)) << c.name;
        EXPECT_EQ(result.verdict.severity, c.severity) << c.name;
        std::vector<std::string_view> urgent;
        for (const auto& f : result.findings) {
            if (f.severity == Severity::problem || f.severity == Severity::warning) {
                urgent.push_back(kind_text(f.what.id));
            }
        }
        std::vector<std::string_view> expected;
        for (const auto kind : c.urgent) {
            expected.push_back(kind_text(kind));
        }
        EXPECT_EQ(urgent, expected) << c.name;
    }
}

TEST(DiagnosisServiceRules, ProxyOutcomes)
{
    auto m = healthy_measurement();
    m.platform.proxy_source = "environment";
    m.proxy = ProxyReport{.config = ProxyConfig{.source = "environment"},
        .check = ProxyCheck{.host = "10.0.0.2", .port = 3128, .outcome = ProxyCheckOutcome::proxy_ok, .round_trip_ms = 40}};
    // Only the proxy gets out.
    m.internet = series("1.1.1.1", 20, 0, std::nullopt, 0.0);
    m.internet_2.reset();
    m.tcp_443 = {{"1.1.1.1", 2500, ConnectOutcome::timeout}};
    auto result = evaluate(m);
    EXPECT_NE(find_kind(result, K::proxy_active), nullptr);
    EXPECT_EQ(find_kind(result, K::proxy_direct_blocked)->what.data["proxy_ms"], 40.0);
    EXPECT_EQ(find_kind(result, K::no_internet), nullptr);
    EXPECT_EQ(result.verdict.kind, VerdictKindId::proxy_only);

    m.proxy->check->outcome = ProxyCheckOutcome::proxy_auth_required;
    result = evaluate(m);
    EXPECT_EQ(find_kind(result, K::proxy_auth_required)->severity, Severity::problem);
    EXPECT_EQ(result.verdict.kind, VerdictKindId::no_internet);

    m = healthy_measurement();
    m.proxy = ProxyReport{.local_ports = {7890}};
    m.platform.port_processes = {{7890, "clash"}};
    EXPECT_EQ(kind_json(find_kind(evaluate(m), K::proxy_local_found)->what),
        (json::Json{{"kind", "proxy_local_found"}, {"ports", {7890}}, {"apps", {"clash"}}}));
}

TEST(DiagnosisServiceRules, VpnChecks)
{
    auto m = healthy_measurement();
    m.platform.vpn_active = true;
    m.platform.vpn_adapters = {"tun0", "wg0"};
    m.public_info = NetworkGeoInfo{.ip = "198.51.100.1", .country = "NL"};
    m.vpn_checks = VpnChecks{.egress = DnsEgress{.ip = "8.8.4.4", .network = "GOOGLE", .country = "US", .asn = 15169},
        .exit_name = "VPN-EXIT", .exit_asn = 9009, .dns_leak = true, .ipv6_outside = true, .dns_udp = false};
    m.vpn_checks->os_dns = true;
    const auto result = evaluate(m);
    EXPECT_EQ(kind_json(find_kind(result, K::vpn_active)->what),
        (json::Json{{"kind", "vpn_active"}, {"name", "tun0, wg0"}, {"exit_country", "NL"}, {"exit_network", "VPN-EXIT"}}));
    EXPECT_NE(find_kind(result, K::vpn_dns_udp_blocked), nullptr);
    EXPECT_EQ(find_kind(result, K::vpn_dns_broken), nullptr);
    EXPECT_EQ(kind_json(find_kind(result, K::vpn_dns_leak)->what),
        (json::Json{{"kind", "vpn_dns_leak"}, {"network", "GOOGLE"}, {"country", "US"}, {"exit_network", "VPN-EXIT"}}));
    EXPECT_NE(find_kind(result, K::vpn_ipv6_leak), nullptr);
}

} // namespace
} // namespace vessa::diagnosis
