#include "tests/lab/dns_runs.hpp"

#include <algorithm>

#include "core/diagnosis/rules.hpp"

namespace vessa::lab {

namespace dns_runs_detail {

using K = diagnosis::FindingKindId;

bool is_dns_finding(const diagnosis::Finding& f)
{
    return f.what.id == K::dns_ok || f.what.id == K::dns_failing || f.what.id == K::dns_slow
        || f.what.id == K::dns_slow_vs_public;
}

// Slow, or failing with the resolvers' own advice.
bool blames_the_resolver(const diagnosis::Finding& f)
{
    return f.what.id == K::dns_slow || f.what.id == K::dns_slow_vs_public
        || (f.what.id == K::dns_failing && std::ranges::count(f.steps, diagnosis::FindingStep::use_public_dns) > 0);
}

// The lab's resolvers answer in milliseconds, and a lost datagram costs a second or more: a DNS
// time between the two, where the resolver lost nothing the line does not explain, is what a
// crowded machine adds to every answer (beside a full set of tests on two cores, the router's
// forwarding resolver answered in 100 to 700 ms). The rules rightly find such a resolver slow, but
// not for anything the lab did to it. A finding without the time is not put on the load.
constexpr double kLoadAloneBelowMs = 1000.0;

bool slow_by_load_alone(const diagnosis::Finding& f, const diagnosis::Measurement& m)
{
    return (f.what.id == K::dns_slow || f.what.id == K::dns_slow_vs_public) && !diagnosis::dns_times(m).resolver_lost
        && f.what.number("system_ms").value_or(kLoadAloneBelowMs) < kLoadAloneBelowMs;
}

// No system lookup of the dns check was asked again, and no direct lookup of the system's resolvers
// was lost or answered after a second.
bool dns_check_clean(const diagnosis::Measurement& m)
{
    if (!m.dns || std::ranges::any_of(m.dns->os_lookups, &diagnosis::OsLookup::asked_again)) {
        return false;
    }
    return std::ranges::none_of(m.dns->direct, [](const resolverlookup::ServerAnswer& a) {
        return a.server.kind == resolvers::DnsServerKind::system
            && (a.answer == resolverlookup::AnswerKind::timeout || (a.answer == resolverlookup::AnswerKind::ok && a.ms >= 1000));
    });
}

void append_lookups(std::string& text, const std::vector<diagnosis::OsLookup>& lookups)
{
    for (const auto& lookup : lookups) {
        text += " " + lookup.name + " " + (lookup.ms ? std::to_string(*lookup.ms) : std::string("failed"))
            + (lookup.asked_again ? " (again)" : "");
    }
}

} // namespace dns_runs_detail

using namespace dns_runs_detail;

std::string dns_judgement(const DiagnosisRun& run)
{
    std::string text = "verdict " + std::string(verdict_kind_text(run.evaluation.verdict.kind)) + ";";
    for (const auto& f : run.evaluation.findings) {
        text += " " + std::string(kind_text(f.what.id)) + " " + std::string(severity_text(f.severity));
        if (is_dns_finding(f) && f.what.id != K::dns_ok) {
            text += " " + f.what.data.dump() + " steps [";
            for (const auto step : f.steps) {
                text += " " + std::string(step_text(step));
            }
            text += " ]";
        }
        text += ",";
    }
    const auto& m = run.measurement;
    if (m.dns) {
        text += " lookups:";
        append_lookups(text, m.dns->os_lookups);
        text += "; sites:";
        append_lookups(text, m.site_lookups);
        text += "; direct:";
        for (const auto& answer : m.dns->direct) {
            text += " " + answer.server.name + " "
                + (answer.answer == resolverlookup::AnswerKind::ok ? std::to_string(answer.ms)
                                                                    : std::string(answer_kind_text(answer.answer)));
        }
    }
    return text;
}

const diagnosis::Finding* dns_finding(const DiagnosisRun& run)
{
    const auto found = std::ranges::find_if(run.evaluation.findings, is_dns_finding);
    return found == run.evaluation.findings.end() ? nullptr : &*found;
}

DnsRunTally dns_tally(const std::vector<DiagnosisRun>& runs)
{
    DnsRunTally tally;
    for (const auto& run : runs) {
        const auto judged = judged_without_load_variance(run.measurement, run.evaluation);
        const auto& findings = judged.findings;
        ++tally.runs;
        tally.all_good += judged.verdict.kind == diagnosis::VerdictKindId::all_good ? 1 : 0;
        tally.resolver_lost += diagnosis::dns_times(run.measurement).resolver_lost ? 1 : 0;
        const auto& m = run.measurement;
        tally.blamed += std::ranges::any_of(findings,
            [&](const diagnosis::Finding& f) { return blames_the_resolver(f) && !slow_by_load_alone(f, m); }) ? 1 : 0;
        tally.slow_by_load += std::ranges::any_of(findings,
            [&](const diagnosis::Finding& f) { return slow_by_load_alone(f, m); }) ? 1 : 0;
        tally.unstable += std::ranges::any_of(findings, [](const diagnosis::Finding& f) {
            return f.what.id == K::internet_unstable || f.what.id == K::router_unstable;
        }) ? 1 : 0;
        tally.dns_check_clean += dns_check_clean(run.measurement) ? 1 : 0;
    }
    return tally;
}

std::string dns_tally_text(const DnsRunTally& tally)
{
    return std::to_string(tally.runs) + " runs: " + std::to_string(tally.all_good) + " all good, "
        + std::to_string(tally.resolver_lost) + " found the resolver lost more lookups than the line explains, "
        + std::to_string(tally.blamed) + " blamed the resolver, " + std::to_string(tally.slow_by_load)
        + " found it slow by what a crowded machine adds, " + std::to_string(tally.unstable)
        + " found the line unstable, " + std::to_string(tally.dns_check_clean)
        + " lost nothing in the dns check's own lookups";
}

} // namespace vessa::lab
