// The DNS findings of whole diagnoses where lookups are lost: on a lossy line, where the router's
// resolver and the public ones wait on the same lost datagrams, the line is named and the resolver
// is not blamed; a resolver that loses queries on a clean line is never "all good".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/lab/diagnosis_lab.hpp"
#include "tests/lab/lab_test.hpp"

namespace vessa::diagnosis {
namespace {

using K = FindingKindId;
using V = VerdictKindId;
using resolverlookup::AnswerKind;
using DnsFindingsLabTest = lab::LabTest;

// "verdict provider_problem; internet_unstable warning, dns_failing warning {…} steps [ … ], …;
// lookups: …; direct: …": what a run said about the line and DNS, and what it measured.
std::string dns_judgement(const lab::DiagnosisRun& d)
{
    std::string text = "verdict " + std::string(verdict_kind_text(d.evaluation.verdict.kind)) + ";";
    for (const auto& f : d.evaluation.findings) {
        text += " " + std::string(kind_text(f.what.id)) + " " + std::string(severity_text(f.severity));
        if (f.what.id == K::dns_failing || f.what.id == K::dns_slow || f.what.id == K::dns_slow_vs_public) {
            text += " " + f.what.data.dump() + " steps [";
            for (const auto step : f.steps) {
                text += " " + std::string(step_text(step));
            }
            text += " ]";
        }
        text += ",";
    }
    if (d.measurement.dns) {
        text += " lookups:";
        for (const auto& lookup : d.measurement.dns->os_lookups) {
            text += " " + lookup.name + " " + (lookup.ms ? std::to_string(*lookup.ms) : std::string("failed"))
                + (lookup.asked_again ? " (again)" : "");
        }
        text += "; direct:";
        for (const auto& answer : d.measurement.dns->direct) {
            text += " " + answer.server.name + " "
                + (answer.answer == AnswerKind::ok ? std::to_string(answer.ms) : std::string(answer_kind_text(answer.answer)));
        }
    }
    return text;
}

// The slowest of the router resolver's direct answers that came in under a second, before any
// datagram could have been sent again; none when it has no such answer.
std::optional<double> slowest_prompt_router_answer(const Measurement& m)
{
    std::optional<double> slowest;
    if (m.dns && !m.dns->direct.empty()) {
        const auto& router = m.dns->direct.front().server.address;
        for (const auto& answer : m.dns->direct) {
            if (answer.server.address == router && answer.answer == AnswerKind::ok && answer.ms < 1000) {
                slowest = std::max(slowest.value_or(0.0), static_cast<double>(answer.ms));
            }
        }
    }
    return slowest;
}

bool line_found_unstable(const lab::DiagnosisRun& d)
{
    return std::ranges::any_of(d.evaluation.findings,
        [](const Finding& f) { return f.what.id == K::internet_unstable || f.what.id == K::router_unstable; });
}

TEST_F(DnsFindingsLabTest, ARouterResolverThatLosesQueriesIsNeverAllGood)
{
    const auto d = lab::run_diagnosis(lab::diagnosis_scenario("router resolver losing queries"));
    std::printf("%s\n", dns_judgement(d).c_str());
    EXPECT_NE(d.evaluation.verdict.kind, V::all_good);
    const bool dns_finding = std::ranges::any_of(d.evaluation.findings, [](const Finding& f) {
        return f.what.id == K::dns_failing || f.what.id == K::dns_slow || f.what.id == K::dns_slow_vs_public;
    });
    EXPECT_TRUE(dns_finding) << "a DNS finding names the resolver";
    ASSERT_TRUE(d.measurement.dns);
    EXPECT_TRUE(std::ranges::any_of(d.measurement.dns->os_lookups, &OsLookup::asked_again)) << "the lost query was there";
}

TEST_F(DnsFindingsLabTest, ALossyLineDoesNotBlameTheRoutersResolver)
{
    // The pings find a line that loses one packet in twenty unstable in most runs, not in all:
    // where they saw it, every DNS finding is the line's. (Where they did not, the rules weigh the
    // lookups each side lost; the rule tests cover that.)
    const auto d = lab::run_diagnosis(lab::diagnosis_scenario("lossy line, router resolver forwarding"));
    std::printf("%s\n", dns_judgement(d).c_str());
    if (!line_found_unstable(d)) {
        GTEST_LOG_(INFO) << "the pings of this run found the line stable";
        return;
    }
    // A name that failed, which the public resolvers answered, is not the resolver's to mend;
    // and a lookup that waited on a lost datagram does not count in how fast the resolver is
    // (how fast the lab's resolvers answer on a loaded machine is not this case's to judge).
    const auto prompt = slowest_prompt_router_answer(d.measurement);
    for (const auto& f : d.evaluation.findings) {
        if (f.what.id == K::dns_failing && f.severity == Severity::warning) {
            EXPECT_EQ(std::ranges::count(f.steps, FindingStep::use_public_dns), 0) << dns_judgement(d);
        }
        if ((f.what.id == K::dns_slow || f.what.id == K::dns_slow_vs_public) && prompt) {
            EXPECT_LE(f.what.data["system_ms"].get<double>(), *prompt) << dns_judgement(d);
        }
    }
}

} // namespace
} // namespace vessa::diagnosis
