// The end of the rules: advice fitted to mobile links, findings ordered worst first, one verdict.
#include <algorithm>
#include <functional>
#include <optional>

#include "core/diagnosis/rules.hpp"

namespace vessa::diagnosis {

namespace finalize_detail {

using K = FindingKindId;
using V = VerdictKindId;

bool is_urgent(const Finding& finding)
{
    return finding.severity == Severity::problem || finding.severity == Severity::warning;
}

const Finding* first_urgent_finding(const std::vector<Finding>& findings, const std::function<bool(const Finding&)>& matches)
{
    for (const auto& finding : findings) {
        if (is_urgent(finding) && matches(finding)) {
            return &finding;
        }
    }
    return nullptr;
}

const Finding* first_urgent_of(const std::vector<Finding>& findings, std::initializer_list<K> kinds)
{
    const std::vector<K> wanted(kinds);
    return first_urgent_finding(findings,
        [&](const Finding& f) { return std::ranges::find(wanted, f.what.id) != wanted.end(); });
}

V local_by_link(LinkKind link)
{
    return link == LinkKind::wifi ? V::local_wifi : link == LinkKind::wired ? V::local_wired : V::local_network;
}

Verdict decided_by(const Finding& finding, V kind)
{
    return Verdict{.severity = finding.severity, .kind = kind};
}

Verdict choose_verdict(const std::vector<Finding>& findings, const Measurement& m)
{
    const std::pair<K, V> direct[] = {
        {K::no_interface, V::no_network},
        {K::captive_portal, V::captive_portal},
        {K::router_unreachable, V::router_unreachable},
        {K::proxy_direct_blocked, V::proxy_only},
        {K::no_internet, V::no_internet},
    };
    for (const auto& [finding_kind, verdict_kind] : direct) {
        if (const auto* f = first_urgent_of(findings, {finding_kind})) {
            return decided_by(*f, verdict_kind);
        }
    }
    if (const auto* f = first_urgent_of(findings, {K::router_unstable})) {
        return decided_by(*f, local_by_link(m.link));
    }
    if (const auto* f = first_urgent_of(findings, {K::international_cut})) {
        return decided_by(*f, V::international_cut);
    }
    // A path MTU black hole was found by the MTU search itself, with echoes of sizes that pass
    // and sizes that never do, so loss on the line is not what it reports: it is why pages never
    // load, however unstable the line is.
    if (const auto* f = first_urgent_of(findings, {K::mtu_black_hole})) {
        return decided_by(*f, V::mtu_black_hole);
    }
    // The web out of use while pings pass: after the line's own faults, which may be why pages
    // fail, and before the DNS findings, which would leave the sites unresolved instead. A line
    // that only wobbles (a warning) does not explain pages that never load, so then it comes first.
    const auto web_out_of_use = [&]() -> std::optional<Verdict> {
        const auto intercepting = [](const Finding& candidate) {
            return candidate.what.id == K::tls_intercepted && candidate.severity == Severity::problem;
        };
        if (const auto* f = first_urgent_finding(findings, intercepting)) {
            return decided_by(*f, V::tls_intercepted);
        }
        if (const auto* f = first_urgent_of(findings, {K::web_blocked})) {
            return decided_by(*f, f->what.number("connect_ok").value_or(0.0) > 0.0 ? V::web_stalled : V::web_blocked);
        }
        return std::nullopt;
    };
    const Finding* unstable = first_urgent_of(findings, {K::internet_unstable});
    if (unstable == nullptr || unstable->severity != Severity::problem) {
        if (const auto verdict = web_out_of_use()) {
            return *verdict;
        }
    }
    if (const auto* f = unstable) {
        if (m.platform.vpn_active.value_or(false) || m.link == LinkKind::vpn) {
            return decided_by(*f, V::vpn_path);
        }
        if (m.link == LinkKind::mobile) {
            return decided_by(*f, V::provider_problem);
        }
        const double jitter = f->what.number("jitter_ms").value_or(0.0);
        return decided_by(*f, router_share(m, jitter) >= 0.5 ? local_by_link(m.link) : V::provider_problem);
    }
    if (const auto* f = first_urgent_of(findings, {K::dns_failing})) {
        return decided_by(*f, V::dns_failing);
    }
    if (const auto* f = first_urgent_of(findings, {K::dns_intercepted, K::dns_nxdomain_rewritten, K::dns_poisoned})) {
        return decided_by(*f, V::dns_tampered);
    }
    const auto slow_download = [&](Severity severity) -> const Finding* {
        return first_urgent_finding(findings,
            [&](const Finding& f) { return f.what.id == K::speed_slow_download && f.severity == severity; });
    };
    if (const auto* f = slow_download(Severity::problem)) {
        return Verdict{.severity = Severity::problem, .kind = V::slow_speed,
            .download_mbps = f->what.number("download_mbps").value_or(0.0)};
    }
    if (const auto* f = first_urgent_of(findings, {K::dns_slow, K::dns_slow_vs_public})) {
        return decided_by(*f, V::dns_slow);
    }
    if (const auto* f = first_urgent_of(findings, {K::clock_skew})) {
        return decided_by(*f, V::clock_wrong);
    }
    if (const auto* f = first_urgent_of(findings, {K::bufferbloat})) {
        return decided_by(*f, V::bufferbloat);
    }
    if (const auto* f = slow_download(Severity::warning)) {
        return Verdict{.severity = f->severity, .kind = V::slow_speed,
            .download_mbps = f->what.number("download_mbps").value_or(0.0)};
    }
    const auto urgent = static_cast<std::uint32_t>(std::ranges::count_if(findings, is_urgent));
    if (urgent == 0) {
        return Verdict{.severity = Severity::ok, .kind = V::all_good};
    }
    return Verdict{.severity = findings.front().severity, .kind = V::minor, .count = urgent};
}

} // namespace finalize_detail

bool is_step_kept_on_mobile(FindingStep step)
{
    using S = FindingStep;
    switch (step) {
    case S::turn_on_wifi_or_cable:
    case S::restart_router:
    case S::check_modem_lights:
    case S::check_cables:
    case S::reseat_cable:
    case S::move_closer_to_router:
    case S::place_router_better:
    case S::use_repeater:
    case S::use_5ghz:
    case S::use_cable_instead:
    case S::change_wifi_channel:
    case S::reduce_devices:
    case S::enable_sqm:
    case S::check_router_ipv6:
    case S::test_on_cable:
    case S::use_cable_for_test:
        return false;
    default:
        return true;
    }
}

bool is_cause_kept_on_mobile(FindingCause cause)
{
    using C = FindingCause;
    switch (cause) {
    case C::wifi_signal_weak:
    case C::wifi_interference:
    case C::band_24_crowded:
    case C::router_overloaded:
    case C::cable_fault:
    case C::router_no_uplink:
    case C::modem_fault:
    case C::router_dns:
    case C::public_wifi_login:
        return false;
    default:
        return true;
    }
}

Evaluation finalize_findings(std::vector<Finding> findings, const Measurement& measurement)
{
    if (is_mobile_link(measurement)) {
        for (auto& finding : findings) {
            std::erase_if(finding.steps, [](FindingStep s) { return !is_step_kept_on_mobile(s); });
            std::erase_if(finding.causes, [](FindingCause c) { return !is_cause_kept_on_mobile(c); });
        }
    }
    std::ranges::stable_sort(findings, {}, [](const Finding& f) { return static_cast<int>(f.severity); });
    Evaluation evaluation;
    evaluation.verdict = finalize_detail::choose_verdict(findings, measurement);
    // The headline is never milder than the worst finding under it: a warning that decided the
    // verdict ahead of a problem takes the problem's severity.
    if (!findings.empty() && finalize_detail::is_urgent(findings.front())
        && findings.front().severity < evaluation.verdict.severity) {
        evaluation.verdict.severity = findings.front().severity;
    }
    evaluation.findings = std::move(findings);
    return evaluation;
}

void RuleContext::push(Severity severity, FindingKindId kind, json::Json data, std::vector<FindingCause> causes,
    std::vector<FindingStep> steps, bool kestrelin)
{
    if (!data.is_object()) {
        data = json::Json::object();
    }
    findings.push_back(Finding{
        .severity = severity,
        .what = FindingKind{.id = kind, .data = std::move(data)},
        .causes = std::move(causes),
        .steps = std::move(steps),
        .offers_kestrelin = kestrelin,
    });
}

bool RuleContext::has(FindingKindId kind) const
{
    return std::ranges::any_of(findings, [&](const Finding& f) { return f.what.id == kind; });
}

Evaluation evaluate_findings(const Measurement& measurement, const settings::Thresholds& thresholds,
    settings::ScoreMode mode)
{
    RuleContext context{.measurement = measurement, .thresholds = thresholds, .mode = mode};
    context.internet_reachable = any_answer(measurement);
    context.vpn_on = measurement.platform.vpn_active.value_or(false) || measurement.link == LinkKind::vpn;
    context.mobile = is_mobile_link(measurement);
    if (connection_rules(context)) {
        service_rules(context);
    }
    return finalize_findings(std::move(context.findings), measurement);
}

} // namespace vessa::diagnosis
