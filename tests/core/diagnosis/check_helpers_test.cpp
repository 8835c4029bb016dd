#include <gtest/gtest.h>

#include <set>

#include "core/diagnosis/measure_connection.hpp"
#include "core/diagnosis/reach_check.hpp"

namespace vessa::diagnosis {
namespace {

TEST(DiagnosisChecks, PathMtuSearch)
{
    struct Case {
        std::uint32_t path_mtu;
        std::size_t most_echoes;
    };
    for (const Case c : {Case{1500, 1}, Case{1499, 12}, Case{1400, 12}, Case{577, 12}, Case{576, 12}, Case{575, 2}, Case{300, 2}}) {
        std::size_t echoes = 0;
        const auto found = path_mtu_from([&](std::uint16_t payload) {
            ++echoes;
            return payload + 28u <= c.path_mtu;
        });
        EXPECT_EQ(found, c.path_mtu < 576 ? 576u : c.path_mtu) << c.path_mtu;
        EXPECT_LE(echoes, c.most_echoes) << c.path_mtu;
    }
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
} // namespace vessa::diagnosis
