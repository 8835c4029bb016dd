// The DNS rules: the system's resolvers against the public ones, tampering, and how fast the names
// answer.
//
// Every lookup crosses some of the line: the public resolvers' directly, the router's on its own way
// upstream. So a line that loses datagrams makes some lookups wait for a time-out or a resend on
// both sides. The system resolver is judged by every lookup the diagnosis made through it (the dns
// check's and the reach check's), and the share of them that were lost or asked again is weighed
// against the most the line may have lost of what crossed it (echoes and public lookups), as far as
// its few dozen samples tell. A resolver that lost more than the line explains is judged by what the
// user waited, and is found slow. Where the line was seen to lose and explains the system's losses,
// the lookups a loss may have delayed are left out on both sides, so that the resolver is judged by
// how fast it answers; where the line lost nothing, a slow answer is the resolver's own time and
// counts. A resolver that loses rarely can still read as healthy: up to one lookup in ten is allowed
// for loss too rare for the line's samples to show.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <boost/math/distributions/binomial.hpp>

#include "core/common/address.hpp"
#include "core/diagnosis/rules.hpp"

namespace vessa::diagnosis {

namespace dns_rule_detail {

using C = FindingCause;
using S = FindingStep;
using K = FindingKindId;
using resolverlookup::AnswerKind;
using resolverlookup::ServerAnswer;
using resolvers::DnsServerKind;

// An answer that took this long came after a lost datagram was sent again, by the asker or by the
// resolver on its own way upstream: over a path that loses nothing a resolver answers far sooner.
constexpr std::uint32_t kResentAnswerMs = 1000;

bool lost(const ServerAnswer& answer)
{
    return answer.answer == AnswerKind::timeout;
}

// A lookup that says how long the user waits on this resolver: answered, or lost.
bool timed(const ServerAnswer& answer)
{
    return answer.answer == AnswerKind::ok || lost(answer);
}

// A lookup that a lost datagram lost or delayed.
bool delayed(const ServerAnswer& answer)
{
    return lost(answer) || (answer.answer == AnswerKind::ok && answer.ms >= kResentAnswerMs);
}

std::optional<double> mean_of(const std::vector<double>& values)
{
    if (values.empty()) {
        return std::nullopt;
    }
    double sum = 0.0;
    for (const double value : values) {
        sum += value;
    }
    return sum / static_cast<double>(values.size());
}

std::uint32_t count_distinct_addresses(const std::vector<ServerAnswer>& direct)
{
    std::set<IpAddress> addresses;
    for (const auto& answer : direct) {
        if (answer.server.kind == DnsServerKind::public_resolver && answer.answer == AnswerKind::ok) {
            addresses.insert(answer.server.address);
        }
    }
    return static_cast<std::uint32_t>(addresses.size());
}

std::uint32_t count_bogon_lookups(const std::vector<OsLookup>& lookups)
{
    return static_cast<std::uint32_t>(std::ranges::count_if(lookups, &OsLookup::bogon));
}

std::vector<const ServerAnswer*> select_resolver_entries(const std::vector<ServerAnswer>& direct, DnsServerKind kind,
    bool first_address_only)
{
    std::vector<const ServerAnswer*> selected;
    std::optional<IpAddress> first;
    for (const auto& answer : direct) {
        if (answer.server.kind != kind) {
            continue;
        }
        if (!first) {
            first = answer.server.address;
        }
        if (!first_address_only || answer.server.address == *first) {
            selected.push_back(&answer);
        }
    }
    return selected;
}

// The mean wait of one resolver's lookups, none when it answered none. With `typical`, the
// lookups a loss delayed are left out, unless every one of them was.
std::optional<double> resolver_wait_ms(const std::vector<const ServerAnswer*>& answers, bool typical)
{
    if (std::ranges::none_of(answers, [](const ServerAnswer* a) { return a->answer == AnswerKind::ok; })) {
        return std::nullopt;
    }
    const bool leave_out_delayed =
        typical && std::ranges::any_of(answers, [](const ServerAnswer* a) { return a->answer == AnswerKind::ok && !delayed(*a); });
    std::vector<double> times;
    for (const auto* answer : answers) {
        if (timed(*answer) && !(leave_out_delayed && delayed(*answer))) {
            times.push_back(static_cast<double>(answer->ms));
        }
    }
    return mean_of(times);
}

// The lookups the diagnosis made through the system resolver: the dns check's names, then the
// reach check's sites.
std::vector<const OsLookup*> system_lookups(const Measurement& m)
{
    std::vector<const OsLookup*> all;
    for (const auto* lookups : {&m.dns->os_lookups, &m.site_lookups}) {
        for (const auto& lookup : *lookups) {
            all.push_back(&lookup);
        }
    }
    return all;
}

// The mean wait of the answered system lookups. With `typical`, those asked again are left out,
// unless every answered one was.
std::optional<double> system_lookups_wait_ms(const std::vector<const OsLookup*>& lookups, bool typical)
{
    const bool leave_out_asked_again =
        typical && std::ranges::any_of(lookups, [](const OsLookup* l) { return l->ms && !l->asked_again; });
    std::vector<double> times;
    for (const auto* lookup : lookups) {
        if (lookup->ms && !(leave_out_asked_again && lookup->asked_again)) {
            times.push_back(static_cast<double>(*lookup->ms));
        }
    }
    return mean_of(times);
}

std::vector<const ServerAnswer*> first_system_resolver(const DnsMeasure& dns)
{
    return select_resolver_entries(dns.direct, DnsServerKind::system, true);
}

std::map<IpAddress, std::vector<const ServerAnswer*>> public_resolvers(const std::vector<ServerAnswer>& direct)
{
    std::map<IpAddress, std::vector<const ServerAnswer*>> per_server;
    for (const auto& answer : direct) {
        if (answer.server.kind == DnsServerKind::public_resolver) {
            per_server[answer.server.address].push_back(&answer);
        }
    }
    return per_server;
}

std::optional<double> public_wait_ms(const std::vector<ServerAnswer>& direct, bool typical)
{
    std::optional<double> best;
    for (const auto& [address, answers] : public_resolvers(direct)) {
        const auto mean = resolver_wait_ms(answers, typical);
        if (mean && !std::isnan(*mean) && (!best || *mean < *best)) {
            best = mean;
        }
    }
    return best;
}

// How many times one side asked, and how many of those a lost datagram lost or delayed.
struct LossTally {
    std::size_t asked = 0;
    std::size_t lost = 0;

    void add(bool was_lost)
    {
        ++asked;
        lost += was_lost ? 1 : 0;
    }
};

// The system resolver's side: the first system resolver's direct lookups, lost when they timed
// out, and every lookup made through the system resolver, lost when it had to be asked again (a
// failed name was). Only what was lost counts, on both sides alike: an answer that was merely late
// may be a busy machine's.
LossTally system_losses(const Measurement& m)
{
    LossTally tally;
    for (const auto* answer : first_system_resolver(*m.dns)) {
        if (timed(*answer)) {
            tally.add(lost(*answer));
        }
    }
    for (const auto* lookup : system_lookups(m)) {
        tally.add(lookup->asked_again);
    }
    return tally;
}

// Whether the monitored target's echoes crossed the line: it answers from a publicly routable
// address, not the router's. A target on the home network, or a private one, may never cross it.
bool target_beyond_router(const Measurement& m)
{
    if (!m.target || !m.target->stats) {
        return false;
    }
    const auto address = parse_ip(m.target->stats->address);
    return address && !is_bogon(*address) && (!m.router_ip || *address != *m.router_ip);
}

// The line's side: what crossed it beside the system's lookups. The echoes of the internet series
// and of a target beyond the router, where any came back (a series with none is filtered, not
// lost), and the lookups of the public resolvers that answered one (one that answered nothing is
// out of reach, which says nothing of the line). A direct lookup is asked once, so the line loses
// it or not: a late answer is the resolver's own time. The router's echoes stay on the home
// network.
LossTally line_losses(const Measurement& m)
{
    LossTally tally;
    const std::optional<PingStats> none;
    const auto& target = target_beyond_router(m) ? m.target->stats : none;
    for (const auto* series : {&m.internet, &m.internet_2, &target}) {
        if (*series && (*series)->received > 0) {
            tally.asked += (*series)->sent;
            tally.lost += (*series)->sent > (*series)->received ? (*series)->sent - (*series)->received : 0;
        }
    }
    for (const auto& [address, answers] : public_resolvers(m.dns->direct)) {
        if (std::ranges::any_of(answers, [](const ServerAnswer* a) { return a->answer == AnswerKind::ok; })) {
            for (const auto* answer : answers) {
                if (timed(*answer)) {
                    tally.add(lost(*answer));
                }
            }
        }
    }
    return tally;
}

// A system lookup asks for a name's IPv4 and IPv6 records: two queries that the line may lose, where
// an echo or a direct lookup is one.
constexpr double kQueriesPerSystemLookup = 2.0;
// Loss too rare for the run's few dozen echoes and public lookups to show can still cost a lookup
// now and then: up to one system lookup in ten is allowed for it. Where the line was seen to lose,
// at least one is, since a few dozen samples tell its loss only roughly.
constexpr double kUnseenLineLoss = 0.1;

// The risk taken that the line lost more than `line_loss_bound` says.
constexpr double kLineLossRisk = 0.05;

// The largest share of what crossed it that the line may have lost, as far as its samples tell: a
// few dozen samples of a line that loses one in ten show anything from none to a fifth lost, and a
// run whose samples happened to lose little says little of the line. So the share is taken at the
// upper end its samples allow (the exact binomial bound, one-sided at 95 %). A line that lost none
// of its samples is taken as clean: the allowance for unseen loss stands for what it may hide.
double line_loss_bound(const LossTally& line)
{
    if (line.lost == 0 || line.asked == 0) {
        return 0.0;
    }
    if (line.lost >= line.asked) {
        return 1.0;
    }
    return boost::math::binomial_distribution<double>::find_upper_bound_on_p(static_cast<double>(line.asked),
        static_cast<double>(line.lost), kLineLossRisk);
}

// Whether the line's own loss explains the system resolver's lost and delayed lookups: it lost no
// larger a share of them than the line may have lost of what crossed it (twice that, for the two
// queries of a system lookup), beside the allowance for loss the line's samples did not show. An
// unstable line explains no more than it lost: jitter loses no lookup.
bool line_explains_losses(const Measurement& m)
{
    const LossTally system = system_losses(m);
    if (system.lost == 0) {
        return true;
    }
    const LossTally line = line_losses(m);
    const auto asked = static_cast<double>(system.asked);
    double unseen = asked * kUnseenLineLoss;
    if (line.lost > 0) {
        unseen = std::max(unseen, 1.0);
    }
    return static_cast<double>(system.lost) <= asked * kQueriesPerSystemLookup * line_loss_bound(line) + unseen;
}

// Whether the router is one of the system's DNS servers.
bool router_serves_dns(const Measurement& m)
{
    return m.router_ip && std::ranges::find(m.dns->servers, *m.router_ip) != m.dns->servers.end();
}

// The finding that says the line itself is unstable, when the rules before found it so.
const Finding* unstable_line(const RuleContext& context)
{
    for (const K kind : {K::internet_unstable, K::router_unstable}) {
        const auto found = std::ranges::find_if(context.findings, [kind](const Finding& f) { return f.what.id == kind; });
        if (found != context.findings.end()) {
            return &*found;
        }
    }
    return nullptr;
}

// Whether every name the system failed to resolve was answered by a public resolver. The direct
// lookups are kept name by name, as many per name, in the order of the system lookups.
bool public_answered_failed_names(const DnsMeasure& d)
{
    const std::size_t names = d.os_lookups.size();
    if (names == 0 || d.direct.empty() || d.direct.size() % names != 0) {
        return false;
    }
    const std::size_t per_name = d.direct.size() / names;
    for (std::size_t n = 0; n < names; ++n) {
        if (d.os_lookups[n].ms) {
            continue;
        }
        const auto first = d.direct.begin() + static_cast<std::ptrdiff_t>(n * per_name);
        const bool answered = std::any_of(first, first + static_cast<std::ptrdiff_t>(per_name), [](const ServerAnswer& a) {
            return a.server.kind == DnsServerKind::public_resolver && a.answer == AnswerKind::ok;
        });
        if (!answered) {
            return false;
        }
    }
    return true;
}

void failing_names(RuleContext& context, std::uint32_t total, std::uint32_t failed, bool public_works)
{
    const Measurement& m = context.measurement;
    const DnsMeasure& d = *m.dns;
    const bool router_is_dns = router_serves_dns(m);
    const json::Json failing{{"names_failed", failed}, {"names_total", total}, {"public_works", public_works}};
    if (total > 0 && failed == total) {
        std::vector<C> causes = router_is_dns ? std::vector<C>{C::router_dns, C::isp_dns, C::dns_misconfigured}
            : public_works                    ? std::vector<C>{C::isp_dns, C::dns_misconfigured, C::router_dns}
                                              : std::vector<C>{C::dns_misconfigured, C::dns_redirected, C::isp_dns};
        std::vector<S> steps = public_works
            ? std::vector<S>{S::use_public_dns, S::flush_dns_cache, S::restart_router, S::contact_isp}
            : std::vector<S>{S::restart_router, S::use_encrypted_dns, S::flush_dns_cache, S::contact_isp};
        context.push(Severity::problem, K::dns_failing, failing, causes, steps);
        return;
    }
    if (failed == 0) {
        return;
    }
    // On an unstable line that lost as much as the system resolver did, a name whose lookups were
    // lost on the way, which the public resolvers answered, is the line's symptom: its causes and
    // steps are the line's, and changing the resolver would not help.
    if (const Finding* line = unstable_line(context);
        line && public_answered_failed_names(d) && line_explains_losses(m)) {
        std::vector<C> causes = line->causes;
        std::vector<S> steps = line->steps;
        context.push(Severity::warning, K::dns_failing, failing, std::move(causes), std::move(steps));
        return;
    }
    context.push(Severity::warning, K::dns_failing, failing, {C::isp_dns, C::router_dns, C::dns_misconfigured},
        {S::use_public_dns, S::flush_dns_cache, S::restart_router});
}

void tampering(RuleContext& context)
{
    const Measurement& m = context.measurement;
    const DnsMeasure& d = *m.dns;
    const std::uint32_t bogons = count_bogon_lookups(d.os_lookups);
    if (d.interception && is_dns_intercepted(*d.interception)) {
        const auto& report = *d.interception;
        const bool catch_all = report.verdict == dnsintercept::InterceptVerdict::catch_all;
        const auto impostors = static_cast<std::uint32_t>(std::ranges::count_if(report.servers,
            [](const dnsintercept::ServerIdentity& s) { return s.identity == dnsintercept::IdentityKind::impostor; }));
        const json::Json data{{"unrouted_answered", report.unrouted_answered}, {"impostors", impostors}};
        const bool vpn_clean = m.vpn_checks && !m.vpn_checks->dns_leak && !m.vpn_checks->fake_ip && bogons == 0;
        if (!context.vpn_on && catch_all) {
            context.push(Severity::warning, K::dns_catch_all, {}, {C::router_dns, C::isp_dns});
        } else if (!context.vpn_on) {
            context.push(Severity::warning, K::dns_intercepted, data, {C::dns_redirected, C::isp_dns, C::router_dns},
                {S::use_encrypted_dns, S::open_kestrelin, S::try_other_network}, true);
        } else if ((vpn_clean && (!d.nxdomain_rewritten_to || catch_all)) || catch_all) {
            context.push(Severity::info, K::vpn_dns_catch_all, {}, {C::vpn_dns});
        } else {
            context.push(Severity::warning, K::dns_intercepted, data,
                {C::vpn_dns, C::dns_redirected, C::isp_dns, C::router_dns},
                {S::use_encrypted_dns, S::open_kestrelin, S::try_other_network}, true);
        }
    }
    if (bogons > 0) {
        context.push(Severity::warning, K::dns_poisoned, {{"names", bogons}}, {C::dns_redirected, C::isp_dns},
            {S::use_public_dns, S::use_encrypted_dns, S::open_kestrelin}, true);
    }
    if (d.nxdomain_rewritten_to) {
        context.push(Severity::warning, K::dns_nxdomain_rewritten, {{"address", *d.nxdomain_rewritten_to}},
            {C::search_redirect, C::dns_redirected, C::router_dns}, {S::use_public_dns, S::use_encrypted_dns});
    }
}

DnsTimes judged_times(const Measurement& m)
{
    const DnsMeasure& d = *m.dns;
    if (line_explains_losses(m)) {
        // A late answer may be a lost datagram sent again only where the line was seen to lose;
        // over a line that lost nothing, it is how fast the resolver answers.
        const bool typical = line_losses(m).lost > 0;
        auto system = resolver_wait_ms(first_system_resolver(d), typical);
        if (!system) {
            system = system_lookups_wait_ms(system_lookups(m), typical);
        }
        return {.system_ms = system, .public_ms = public_wait_ms(d.direct, typical), .resolver_lost = false};
    }
    // What the user waited: the direct lookups with those lost at the time they were waited for, or
    // the system lookups with the waits of the names asked again, whichever is longer.
    auto system = resolver_wait_ms(first_system_resolver(d), false);
    if (const auto waited = system_lookups_wait_ms(system_lookups(m), false)) {
        system = std::max(system.value_or(0.0), *waited);
    }
    return {.system_ms = system, .public_ms = public_wait_ms(d.direct, false), .resolver_lost = true};
}

void speed(RuleContext& context, const DnsTimes& times)
{
    const Measurement& m = context.measurement;
    const bool router_is_dns = router_serves_dns(m);
    if (!times.system_ms) {
        return;
    }
    const double sys = *times.system_ms;
    const auto& pub = times.public_ms;
    const bool vs_public = pub && sys >= 100.0 && sys >= 3.0 * *pub;
    double limit = 300.0;
    if (m.internet && m.internet->avg_ms) {
        limit = std::max(limit, 2.0 * *m.internet->avg_ms + 50.0);
    }
    bool slow = false;
    std::vector<C> causes;
    std::vector<S> steps;
    if (!pub || !context.vpn_on) {
        slow = sys >= limit || vs_public;
        if (!context.vpn_on) {
            causes = router_is_dns ? std::vector<C>{C::router_dns, C::isp_dns} : std::vector<C>{C::isp_dns, C::router_dns};
            steps = {S::use_public_dns, S::restart_router, S::use_encrypted_dns};
        } else {
            causes = {C::vpn_dns};
            steps = {S::try_other_vpn_server, S::reconnect_vpn};
        }
    } else {
        slow = vs_public;
        causes = {C::vpn_dns};
        steps = {S::try_other_vpn_server, S::reconnect_vpn};
    }
    // A resolver that lost more lookups than the line explains cost its users seconds, whatever the
    // mean of the rest.
    if (slow || times.resolver_lost) {
        if (pub) {
            context.push(Severity::warning, K::dns_slow_vs_public, {{"system_ms", sys}, {"public_ms", *pub}}, causes, steps);
        } else {
            context.push(Severity::warning, K::dns_slow, {{"system_ms", sys}}, causes, steps);
        }
    }
}

} // namespace dns_rule_detail

void dns_rules(RuleContext& context)
{
    using namespace dns_rule_detail;
    const Measurement& m = context.measurement;
    if (!context.internet_reachable || context.portal_found || !m.dns) {
        return;
    }
    const DnsMeasure& d = *m.dns;
    const auto total = static_cast<std::uint32_t>(d.os_lookups.size());
    const auto ok = static_cast<std::uint32_t>(std::ranges::count_if(d.os_lookups, [](const OsLookup& l) { return l.ms.has_value(); }));
    const std::uint32_t failed = total - ok;
    const bool public_works = count_distinct_addresses(d.direct) > 0;
    const std::size_t before = context.findings.size();

    failing_names(context, total, failed, public_works);
    tampering(context);
    if (failed > 0) {
        context.dns_problem = context.findings.size() > before;
        return;
    }
    const DnsTimes times = judged_times(m);
    speed(context, times);
    context.dns_problem = context.findings.size() > before;
    const bool names_public = std::ranges::any_of(d.direct,
        [](const ServerAnswer& a) { return a.server.kind == DnsServerKind::public_resolver; });
    if (names_public && !public_works) {
        context.push(Severity::info, K::public_dns_blocked, {}, {C::dns_redirected}, {S::use_encrypted_dns});
    }
    if (!context.dns_problem && times.system_ms) {
        context.push(Severity::ok, K::dns_ok, {{"system_ms", *times.system_ms}});
    }
}

DnsTimes dns_times(const Measurement& measurement)
{
    if (!measurement.dns) {
        return {};
    }
    return dns_rule_detail::judged_times(measurement);
}

bool is_dns_intercepted(const dnsintercept::InterceptionReport& report)
{
    return report.unrouted_answered
        || std::ranges::any_of(report.servers,
            [](const dnsintercept::ServerIdentity& s) { return s.identity == dnsintercept::IdentityKind::impostor; });
}

} // namespace vessa::diagnosis
