// The reach check: the country's control sites through the site checker, and behind a working
// proxy, whether that proxy alters plain HTTP or re-signs TLS.
#include "core/diagnosis/reach_check.hpp"

#include <algorithm>

#include "core/censorship/connectivity.hpp"
#include "core/censorship/control_sites.hpp"
#include "core/censorship/site_resolution.hpp"
#include "core/diagnosis/connection_checks.hpp"
#include "core/interception/interception_probes.hpp"
#include "core/resolvers/resolver_test_set.hpp"
#include "core/runtime/run_all.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::diagnosis {

namespace reach_check_detail {

using censorship::SiteVerdict;

// Verdicts that say the network stood between this machine and the site; a site that is gone,
// misconfigured, expired or refusing is the site's own matter.
bool network_failure(SiteVerdict verdict)
{
    switch (verdict) {
    case SiteVerdict::dns_poisoned:
    case SiteVerdict::dns_failed:
    case SiteVerdict::ip_blocked:
    case SiteVerdict::tls_blocked:
    case SiteVerdict::tls_intercepted:
    case SiteVerdict::dns_and_connection_blocked:
    case SiteVerdict::http_failed:
        return true;
    default:
        return false;
    }
}

ReachScope summary_scope(censorship::ReachScope scope)
{
    switch (scope) {
    case censorship::ReachScope::full:
        return ReachScope::full;
    case censorship::ReachScope::domestic_only:
        return ReachScope::domestic_only;
    case censorship::ReachScope::international_only:
        return ReachScope::international_only;
    case censorship::ReachScope::no_dns:
        return ReachScope::no_dns;
    case censorship::ReachScope::offline:
        break;
    }
    return ReachScope::offline;
}

std::uint32_t count32(std::size_t n)
{
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX));
}

bool altered(const interception::IntegrityResult& result)
{
    using V = interception::IntegrityVerdict;
    return result.verdict != V::ok && result.verdict != V::failed;
}

boost::asio::awaitable<void> integrity_probe(interception::IntegrityResult* out,
    std::optional<proxy::ProxyServer> through, interception::IntegrityTarget target)
{
    auto probe = interception::check_http_integrity(std::move(through), std::move(target));
    *out = co_await std::move(probe);
}

boost::asio::awaitable<void> tls_probe(interception::TlsProbeResult* out, std::optional<proxy::ProxyServer> through,
    interception::TlsProbeTarget target)
{
    auto probe = interception::probe_tls_interception(std::move(through), std::move(target));
    *out = co_await std::move(probe);
}

// All probes at once through the proxy the system would pick.
boost::asio::awaitable<ProxyIntegrity> proxy_integrity(const ProxyReport& report, const DiagnosisEndpoints& endpoints)
{
    std::optional<proxy::ProxyServer> through;
    if (report.config) {
        if (const auto server = preferred_proxy(report.config->servers)) {
            through = proxy::ProxyServer{server->host, server->port,
                server->kind == ProxyKind::socks ? proxy::ProxyScheme::socks : proxy::ProxyScheme::http};
        }
    }
    std::vector<interception::IntegrityResult> http(endpoints.integrity_http.size());
    std::vector<interception::TlsProbeResult> tls(endpoints.integrity_tls.size());
    std::vector<boost::asio::awaitable<void>> probes;
    for (std::size_t i = 0; i < http.size(); ++i) {
        probes.push_back(integrity_probe(&http[i], through, endpoints.integrity_http[i]));
    }
    for (std::size_t i = 0; i < tls.size(); ++i) {
        probes.push_back(tls_probe(&tls[i], through, endpoints.integrity_tls[i]));
    }
    co_await run_all(std::move(probes));
    const auto untrusted = std::ranges::count_if(tls, &interception::TlsProbeResult::unexpected_issuer);
    co_return ProxyIntegrity{.http_probes = count32(http.size()),
        .tls_probes = count32(tls.size()),
        .untrusted = count32(static_cast<std::size_t>(untrusted)),
        .http_intact = std::ranges::none_of(http, altered),
        .tls_valid = untrusted == 0};
}

} // namespace reach_check_detail

std::vector<OsLookup> site_lookups(const censorship::Assessment& assessment)
{
    std::vector<OsLookup> lookups;
    for (const auto* group : {&assessment.domestic, &assessment.international}) {
        for (const auto& site : *group) {
            if (parse_ip(site.site)) {
                continue;
            }
            const auto& step = site.system_dns;
            // The step asks a second time only after its first ask ran out of time, so an answer
            // that took that long came from the second.
            const bool asked_again = step.error == "timeout"
                || std::chrono::milliseconds(step.ms) >= censorship::kFirstSystemLookupLimit;
            lookups.push_back(OsLookup{.name = site.site,
                .ms = step.ok ? std::optional<std::uint32_t>(step.ms) : std::nullopt,
                .bogon = step.bogus,
                .fake_ip = false,
                .asked_again = asked_again});
        }
    }
    return lookups;
}

ReachSummary reach_summary(const censorship::Assessment& assessment)
{
    using namespace reach_check_detail;
    const auto failed = std::ranges::count_if(assessment.international, [](const censorship::SiteReport& site) {
        return !censorship::site_reached(site) && network_failure(site.verdict);
    });
    return ReachSummary{.scope = summary_scope(assessment.scope),
        .domestic_reached = count32(assessment.domestic_reached),
        .domestic_total = count32(assessment.domestic.size()),
        .international_reached = count32(assessment.international_reached),
        .international_total = count32(assessment.international.size()),
        .international_failed = count32(static_cast<std::size_t>(failed))};
}

std::uint32_t untrusted_certificates(const censorship::Assessment& assessment)
{
    return reach_check_detail::count32(static_cast<std::size_t>(
        std::ranges::count_if(assessment.international, [](const censorship::SiteReport& site) {
            return site.tls && is_untrusted_certificate(site.tls->certificate);
        })));
}

boost::asio::awaitable<void> reach_check(Measurement& m, ConnectionRun& run)
{
    using namespace reach_check_detail;
    start_check(run.progress, CheckId::reach);
    if (m.proxy && m.proxy->check && m.proxy->check->outcome == ProxyCheckOutcome::proxy_ok
        && !(m.proxy->config && m.proxy->config->under_vpn)) {
        auto probing = proxy_integrity(*m.proxy, run.endpoints);
        m.proxy->integrity = co_await std::move(probing);
    }
    if (!run.has_internet) {
        finish_check(m, run.progress, {CheckId::reach, CheckStatus::unavailable, CheckReason::no_internet});
        co_return;
    }
    const std::string country = m.public_info ? m.public_info->country : std::string();
    const std::vector<IpAddress> servers = m.dns ? m.dns->servers : std::vector<IpAddress>{};
    auto resolvers = resolvers::resolver_test_set(servers, m.router_ip);
    std::optional<censorship::Controls> controls;
    {
        auto settings = co_await run.state->settings.lock();
        if (settings->internet_check) {
            controls = censorship::Controls{settings->internet_check->domestic, settings->internet_check->international};
        }
    }
    auto assessing = censorship::assess_connectivity(country, std::move(resolvers), std::move(controls));
    const auto assessment = co_await std::move(assessing);
    m.reach = reach_summary(assessment);
    m.site_lookups = site_lookups(assessment);
    m.untrusted_certs = untrusted_certificates(assessment);
    finish_check(m, run.progress, {CheckId::reach, CheckStatus::done, std::nullopt});
}

} // namespace vessa::diagnosis
