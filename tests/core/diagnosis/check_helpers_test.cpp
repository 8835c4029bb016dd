#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/diagnosis/measure_connection.hpp"
#include "core/diagnosis/reach_check.hpp"

namespace vessa::diagnosis {
namespace {

// A path of `path_mtu` bytes for the search: a size that fits answers; a larger one gets a "too
// big" reply, or silence where that reply is dropped (a black hole). `loss` loses each echo
// (either way) with that probability, drawn from a fixed seed.
struct SimulatedPath {
    std::uint32_t path_mtu = 1500;
    bool black_hole = false;
    double loss = 0.0;
    std::mt19937 random{1};
    std::size_t echoes = 0;

    mtu::MtuProbeResult echo(std::uint16_t payload)
    {
        ++echoes;
        // The generator's raw output is the same everywhere; distributions are not.
        if (loss > 0.0 && static_cast<double>(random()) < loss * 4294967296.0) {
            return mtu::MtuProbeResult::lost;
        }
        if (payload + 28u <= path_mtu) {
            return mtu::MtuProbeResult::ok;
        }
        return black_hole ? mtu::MtuProbeResult::lost : mtu::MtuProbeResult::too_big;
    }
    MtuEcho as_echo()
    {
        return [this](std::uint16_t payload) { return echo(payload); };
    }
};

TEST(DiagnosisChecks, PathMtuSearch)
{
    struct Case {
        std::uint32_t path_mtu;
        bool black_hole;
        std::size_t most_echoes;
    };
    // "Too big" replies settle each size with one echo; a black hole costs each silent size a
    // second try and four small echoes that still answer.
    const Case cases[] = {{1500, false, 1}, {1499, false, 12}, {1400, false, 12}, {577, false, 12}, {576, false, 12},
        {575, false, 2}, {300, false, 2}, {1280, true, 48}, {1499, true, 48}, {576, true, 64}, {300, true, 12}};
    for (const Case c : cases) {
        SimulatedPath path{.path_mtu = c.path_mtu, .black_hole = c.black_hole};
        const auto found = path_mtu_from(path.as_echo());
        EXPECT_EQ(found, c.path_mtu < 576 ? 576u : c.path_mtu) << c.path_mtu << (c.black_hole ? " black hole" : "");
        EXPECT_LE(path.echoes, c.most_echoes) << c.path_mtu << (c.black_hole ? " black hole" : "");
    }
}

TEST(DiagnosisChecks, PathMtuSearchUnderLossDoesNotGuessSmall)
{
    // A quarter of the echoes lost each way (44 % of round trips). A lost echo is no proof of a
    // large size: the search finds the real MTU or says it could not tell, and mostly finds it.
    // On a 1500-byte path it never reports less; beside a black hole, where silence is also the
    // true answer, a wrong size stays rare (one run in a hundred at most).
    for (const bool black_hole : {false, true}) {
        const std::uint32_t path_mtu = black_hole ? 1280 : 1500;
        int right = 0;
        int wrong = 0;
        for (std::uint32_t seed = 1; seed <= 200; ++seed) {
            SimulatedPath path{.path_mtu = path_mtu, .black_hole = black_hole, .loss = 0.4375, .random = std::mt19937(seed)};
            const auto found = path_mtu_from(path.as_echo());
            if (found) {
                EXPECT_LE(*found, path_mtu) << "seed " << seed;
                (*found == path_mtu ? right : wrong) += 1;
            }
        }
        EXPECT_LE(wrong, black_hole ? 2 : 0) << (black_hole ? "black hole" : "1500");
        if (!black_hole) {
            EXPECT_GE(right, 120) << "a 1472-byte echo that passes settles 1500 despite the loss";
        }
    }
}

TEST(DiagnosisChecks, PathMtuBlackHoleIsNamedOnALossyPath)
{
    // A tenth of the round trips lost beside a black hole at 1280 bytes: small echoes answer and
    // the large sizes stay silent over more tries than loss explains, so the search still finds
    // the black hole nearly always, and never a size larger than the path carries.
    int right = 0;
    int wrong = 0;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SimulatedPath path{.path_mtu = 1280, .black_hole = true, .loss = 0.1, .random = std::mt19937(seed)};
        const auto found = path_mtu_from(path.as_echo());
        if (found) {
            EXPECT_LE(*found, 1280u) << "seed " << seed;
            (*found == 1280 ? right : wrong) += 1;
        }
        EXPECT_LE(path.echoes, 120u) << "seed " << seed;
    }
    EXPECT_GE(right, 180);
    EXPECT_LE(wrong, 4);
}

TEST(DiagnosisChecks, PathMtuProbeTakesTheFirstAddressThatAnswers)
{
    std::vector<std::string> asked;
    // 1.1.1.1 is silent; 8.8.8.8 loses its first echo, which makes the search wary of silence.
    const auto result = path_mtu_probe([&](Ipv4Address destination, std::uint16_t payload) {
        asked.push_back(destination.to_string() + "/" + std::to_string(payload));
        if (destination.to_string() == "1.1.1.1" || asked.size() == 3) {
            return mtu::MtuProbeResult::lost;
        }
        return payload <= 1372 ? mtu::MtuProbeResult::ok : mtu::MtuProbeResult::too_big;
    });
    EXPECT_EQ(result, (MtuResult{.bytes = 1400}));
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 5),
        (std::vector<std::string>{"1.1.1.1/56", "1.1.1.1/56", "8.8.8.8/56", "8.8.8.8/56", "8.8.8.8/1472"}));

    EXPECT_EQ(path_mtu_probe([](Ipv4Address, std::uint16_t) { return mtu::MtuProbeResult::lost; }),
        (MtuResult{.reason = CheckReason::no_ping}));
    // Only the small echoes pass, and not all of them: silence cannot be told from loss.
    int small = 0;
    const auto untold = path_mtu_probe([&](Ipv4Address, std::uint16_t payload) {
        return payload == 56 && ++small % 2 == 0 ? mtu::MtuProbeResult::ok : mtu::MtuProbeResult::lost;
    });
    EXPECT_FALSE(untold.has_value());
}

TEST(DiagnosisChecks, NxdomainNameHasEightHexDigits)
{
    EXPECT_EQ(nxdomain_probe_name(0), "vessa-nx-00000000.com");
    EXPECT_EQ(nxdomain_probe_name(0xabc), "vessa-nx-00000abc.com");
    EXPECT_EQ(nxdomain_probe_name(0xffffffff), "vessa-nx-ffffffff.com");
}

std::vector<PathHop> hops_of(std::vector<std::optional<std::string>> addresses)
{
    std::vector<PathHop> hops;
    std::uint8_t ttl = 1;
    for (auto& address : addresses) {
        hops.push_back(PathHop{ttl++, address, address ? std::optional(5.0) : std::nullopt, false, PathSegment::unknown});
    }
    return hops;
}

std::vector<PathSegment> segments(const std::vector<PathHop>& hops)
{
    std::vector<PathSegment> out;
    for (const auto& hop : hops) {
        out.push_back(hop.segment);
    }
    return out;
}

TEST(DiagnosisChecks, PathSegmentation)
{
    // The own network is 64500; 203.0.113.0/24 is in it, 198.51.100.0/24 is not.
    const auto asn_of = [](const IpAddress& address) -> std::optional<std::uint32_t> {
        const auto text = address.to_string();
        if (text.starts_with("203.0.113.")) {
            return 64500;
        }
        if (text.starts_with("198.51.100.")) {
            return 64501;
        }
        return std::nullopt;
    };
    using P = PathSegment;
    const auto plain = segment_path(
        hops_of({"192.168.1.1", std::nullopt, "100.64.0.1", "203.0.113.1", "198.51.100.1", "10.0.0.1"}), false, false, 64500, asn_of);
    EXPECT_EQ(segments(plain), (std::vector<P>{P::home, P::unknown, P::provider, P::provider, P::beyond, P::beyond}));

    const auto vpn = segment_path(hops_of({"10.8.0.1", "203.0.113.1", "198.51.100.1", "203.0.113.2"}), true, false, 64500, asn_of);
    EXPECT_EQ(segments(vpn), (std::vector<P>{P::vpn, P::vpn, P::beyond, P::beyond}));

    const auto mobile = segment_path(hops_of({"192.168.1.1", "100.64.0.1"}), false, true, std::nullopt, asn_of);
    EXPECT_EQ(segments(mobile), (std::vector<P>{P::provider, P::provider}));
}

TEST(DiagnosisChecks, UntrustedCertificateKinds)
{
    using tlsinspect::CertIssue;
    const std::pair<std::optional<CertIssue>, bool> cases[] = {{std::nullopt, false}, {CertIssue::unknown_issuer, true},
        {CertIssue::expired, false}, {CertIssue::not_valid_yet, false}, {CertIssue::wrong_name, false},
        {CertIssue::revoked, false}, {CertIssue::other, false}};
    for (const auto& [issue, untrusted] : cases) {
        EXPECT_EQ(is_untrusted_certificate(issue), untrusted) << (issue ? tlsinspect::cert_issue_text(*issue) : "none");
    }
}

// An international site as the site checker reports it: reached or not, with its verdict and the
// certificate problem its TLS step found.
censorship::SiteReport control_site(bool reached, censorship::SiteVerdict verdict,
    std::optional<tlsinspect::CertIssue> certificate = std::nullopt, bool tls_ran = true)
{
    censorship::SiteReport site;
    site.site = "site.example";
    site.verdict = verdict;
    site.tcp = censorship::Step{.ok = reached};
    if (tls_ran) {
        site.tls = censorship::TlsStep{.ok = reached, .certificate = certificate};
    }
    return site;
}

TEST(DiagnosisChecks, ReachSummaryCountsOnlyTheNetworksFailures)
{
    using censorship::SiteVerdict;
    using tlsinspect::CertIssue;
    censorship::Assessment assessment;
    assessment.scope = censorship::ReachScope::full;
    assessment.domestic = {control_site(true, SiteVerdict::ok), control_site(false, SiteVerdict::ip_blocked)};
    assessment.domestic_reached = 1;
    // Network faults count; a site that is gone, misconfigured, expired or refusing does not.
    for (const auto verdict : {SiteVerdict::dns_poisoned, SiteVerdict::dns_failed, SiteVerdict::ip_blocked,
             SiteVerdict::tls_blocked, SiteVerdict::dns_and_connection_blocked, SiteVerdict::http_failed,
             SiteVerdict::not_found, SiteVerdict::site_misconfigured, SiteVerdict::certificate_expired,
             SiteVerdict::server_refused}) {
        assessment.international.push_back(control_site(false, verdict));
    }
    assessment.international.push_back(control_site(false, SiteVerdict::tls_intercepted, CertIssue::unknown_issuer));
    // Reached whatever its verdict says; a self-signed chain on a reached site still counts as untrusted.
    assessment.international.push_back(control_site(true, SiteVerdict::tls_intercepted, CertIssue::unknown_issuer));
    assessment.international.push_back(control_site(true, SiteVerdict::ok));
    assessment.international.push_back(control_site(false, SiteVerdict::ip_blocked, std::nullopt, false));
    assessment.international_reached = 2;

    EXPECT_EQ(reach_summary(assessment), (ReachSummary{.scope = ReachScope::full,
                                             .domestic_reached = 1,
                                             .domestic_total = 2,
                                             .international_reached = 2,
                                             .international_total = 14,
                                             .international_failed = 8}));
    EXPECT_EQ(untrusted_certificates(assessment), 2u);

    // The domestic list's certificates are not the diagnosis' business.
    assessment.international.clear();
    assessment.domestic.push_back(control_site(true, SiteVerdict::tls_intercepted, CertIssue::unknown_issuer));
    EXPECT_EQ(untrusted_certificates(assessment), 0u);
    const std::pair<censorship::ReachScope, ReachScope> scopes[] = {{censorship::ReachScope::full, ReachScope::full},
        {censorship::ReachScope::domestic_only, ReachScope::domestic_only},
        {censorship::ReachScope::international_only, ReachScope::international_only},
        {censorship::ReachScope::no_dns, ReachScope::no_dns}, {censorship::ReachScope::offline, ReachScope::offline}};
    for (const auto& [theirs, ours] : scopes) {
        assessment.scope = theirs;
        EXPECT_EQ(reach_summary(assessment).scope, ours);
    }
}

} // namespace
// The sites' lookups as the DNS rules weigh them: an address needs none; a lookup is asked again
// when its first ask ran out of time, whether the second answered or not; a name the resolver
// said does not exist was answered.
TEST(DiagnosisChecks, SiteLookupsTellWhichWereAskedAgain)
{
    using censorship::SystemDnsStep;
    censorship::Assessment assessment;
    const auto site = [](std::string name, SystemDnsStep step) {
        censorship::SiteReport report;
        report.site = std::move(name);
        report.system_dns = std::move(step);
        return report;
    };
    assessment.domestic = {site("home.example", {.ok = true, .ms = 31, .addresses = {"203.0.113.60"}})};
    assessment.international = {site("1.1.1.1", {.ok = true, .addresses = {"1.1.1.1"}}),
        site("slow.example", {.ok = true, .ms = 4999, .addresses = {"198.51.100.1"}}),
        site("again.example", {.ok = true, .ms = 5012, .addresses = {"198.51.100.2"}, .bogus = false}),
        site("lost.example", {.ms = 14010, .error = "timeout"}),
        site("gone.example", {.ms = 40, .error = "Name or service not known"}),
        site("fake.example", {.ok = true, .ms = 25, .addresses = {"10.0.0.1"}, .bogus = true})};
    const auto lookups = site_lookups(assessment);
    EXPECT_EQ(lookups, (std::vector<OsLookup>{{"home.example", 31, false, false, false},
                           {"slow.example", 4999, false, false, false}, {"again.example", 5012, false, false, true},
                           {"lost.example", std::nullopt, false, false, true},
                           {"gone.example", std::nullopt, false, false, false}, {"fake.example", 25, true, false, false}}));
}

} // namespace vessa::diagnosis
