// The diagnosis rules: a fixed sequence of tests over the finished measurement, each of which may
// add one finding, then the finalisation that adapts the advice to mobile links, orders the
// findings worst first and picks the verdict. Pure: no input or output, no failure.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/diagnosis/catalogue.hpp"
#include "core/diagnosis/measurement.hpp"
#include "core/settings/app_settings.hpp"

namespace vessa::diagnosis {

struct Evaluation {
    std::vector<Finding> findings;
    Verdict verdict;
};

Evaluation evaluate_findings(const Measurement& measurement, const settings::Thresholds& thresholds,
    settings::ScoreMode mode);

Evaluation finalize_findings(std::vector<Finding> findings, const Measurement& measurement);

// The share of a series' jitter that the router's own jitter explains (0 to 1).
double router_share(const Measurement& measurement, double jitter_ms);

bool is_unstable(const PingStats& stats, const settings::Thresholds& thresholds);

// The DNS times the rules judge, and the report shows.
struct DnsTimes {
    // The system resolver's: the mean time of the first system resolver's direct lookups, else of
    // the system lookups. Where the line was seen to lose and its loss explains the lookups lost or
    // delayed, those are left out; everywhere else they count at what the user waited.
    std::optional<double> system_ms;
    // The smallest per-resolver mean of the public resolvers that answered, measured alike.
    std::optional<double> public_ms;
    // The system resolver lost more lookups than the line explains.
    bool resolver_lost = false;
};
// Nothing when the measurement has no dns check.
DnsTimes dns_times(const Measurement& measurement);

bool is_dns_intercepted(const dnsintercept::InterceptionReport& report);

// Which causes and steps only make sense on a home connection.
bool is_step_kept_on_mobile(FindingStep step);
bool is_cause_kept_on_mobile(FindingCause cause);

// The rules share these between their two halves.
struct RuleContext {
    const Measurement& measurement;
    const settings::Thresholds& thresholds;
    settings::ScoreMode mode;
    bool internet_reachable = false;
    bool vpn_on = false;
    bool mobile = false;
    bool portal_found = false;
    bool router_problem = false;
    bool dns_problem = false;
    std::vector<Finding> findings;

    void push(Severity severity, FindingKindId kind, json::Json data = json::Json::object(),
        std::vector<FindingCause> causes = {}, std::vector<FindingStep> steps = {}, bool kestrelin = false);
    bool has(FindingKindId kind) const;
};

// The connection's rules (interface, portal, mobile radio, router, Wi-Fi, internet, path and
// target); false when there is no interface, which ends the measurement's rules at once.
bool connection_rules(RuleContext& context);
// The service rules (DNS, private DNS, IPv6 and MTU, VPN, proxy, reach and TLS, clock, speed).
void service_rules(RuleContext& context);
// The DNS rules, the first of them.
void dns_rules(RuleContext& context);

} // namespace vessa::diagnosis
