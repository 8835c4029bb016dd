// The diagnosis scenario table: each fault the lab sets up (tests/lab/diagnosis_lab), diagnosed
// from the client as `run_diagnostics` runs it (all ten checks, the speed test at the settings'
// default size), against the verdict and leading finding a user should get.
//   - BM_DiagnosisScenario/<name>: right (1 when the verdict and the leading finding are the
//     expected ones; for a scenario that is no fault of the connection, "all good" with its own
//     finding present), false_all_good (1 when "all good" was said on a broken network) and the
//     run's seconds. It prints the run's time with each check's share (from the progress events),
//     the speed figures, and the verdict with every finding and check outcome.
//   - BM_DiagnosisTable: the table of the scenarios run before it, with the healthy run's time
//     (goal at most 45 s) and the slowest scenario's (goal at most 3 min).
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/settings/app_settings.hpp"
#include "tests/lab/diagnosis_lab.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/support/child_network.hpp"

// A named namespace: the benchmarks are compiled in batches of files that share file scope.
namespace diagnosis_bench {

using vessa::diagnosis::FindingKindId;
using vessa::diagnosis::Severity;
using vessa::diagnosis::VerdictKindId;

struct DiagnosisRow {
    std::string scenario;
    std::string expected_verdict;
    std::string expected_finding;
    std::string verdict;
    std::string leading;
    bool right = false;
    bool false_all_good = false;
    double seconds = 0;
};

std::vector<DiagnosisRow>& diagnosis_rows()
{
    static std::vector<DiagnosisRow> rows;
    return rows;
}

bool is_urgent(const vessa::diagnosis::Finding& finding)
{
    return finding.severity == Severity::problem || finding.severity == Severity::warning;
}

DiagnosisRow judge(const vessa::lab::DiagnosisScenario& scenario, const vessa::lab::DiagnosisRun& run)
{
    const auto& findings = run.evaluation.findings;
    const auto verdict = run.evaluation.verdict.kind;
    DiagnosisRow row{.scenario = scenario.name,
        .expected_verdict = std::string(vessa::diagnosis::verdict_kind_text(scenario.verdict)),
        .verdict = std::string(vessa::diagnosis::verdict_kind_text(verdict)),
        .seconds = run.seconds};
    if (!findings.empty()) {
        row.leading = std::string(vessa::diagnosis::kind_text(findings.front().what.id));
    }
    bool finding_right = false;
    if (scenario.leading) {
        row.expected_finding = std::string(vessa::diagnosis::kind_text(*scenario.leading));
        finding_right = !findings.empty() && findings.front().what.id == *scenario.leading;
    } else {
        // No urgent finding, and the scenario's own note among the rest.
        row.expected_finding = "no urgent one";
        finding_right = std::ranges::none_of(findings, is_urgent);
        if (scenario.marker) {
            row.expected_finding += ", " + std::string(vessa::diagnosis::kind_text(*scenario.marker)) + " present";
            const bool present = std::ranges::any_of(
                findings, [&](const vessa::diagnosis::Finding& f) { return f.what.id == *scenario.marker; });
            finding_right = finding_right && present;
            if (present) {
                row.leading += " (" + std::string(vessa::diagnosis::kind_text(*scenario.marker)) + " present)";
            }
        }
    }
    row.right = verdict == scenario.verdict && finding_right;
    row.false_all_good = verdict == VerdictKindId::all_good && scenario.verdict != VerdictKindId::all_good;
    return row;
}

// "speed: down 7.9 Mbit/s, up 7.8, idle 2.1 ms, loaded 512.0 ms" or the speed check's error.
std::string speed_text(const vessa::diagnosis::Measurement& m)
{
    if (!m.speed) {
        return "speed: " + (m.speed_error ? m.speed_error->to_text() : std::string("not measured"));
    }
    const auto ms = [](const std::optional<double>& value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f ms", value.value_or(-1.0));
        return value ? std::string(text) : std::string("-");
    };
    char text[96];
    std::snprintf(text, sizeof text, "speed: down %.1f Mbit/s, up %.1f, ", m.speed->download_mbps, m.speed->upload_mbps);
    return text + ("idle " + ms(m.speed->idle_ms)) + ", loaded "
        + ms(m.speed->loaded ? m.speed->loaded->avg_ms : std::nullopt);
}

// "verdict dns_failing; findings dns_failing, ping_ok; checks link done, router unavailable
// (no_ping), …": all the run's judgement, so two runs of one scenario can be compared whole.
std::string judgement_text(const vessa::lab::DiagnosisRun& run)
{
    std::string text = "verdict " + std::string(vessa::diagnosis::verdict_kind_text(run.evaluation.verdict.kind))
        + "; findings";
    for (std::size_t i = 0; i < run.evaluation.findings.size(); ++i) {
        text += (i ? ", " : " ") + std::string(vessa::diagnosis::kind_text(run.evaluation.findings[i].what.id));
    }
    text += "; checks";
    for (std::size_t i = 0; i < run.measurement.checks.size(); ++i) {
        const auto& check = run.measurement.checks[i];
        text += (i ? ", " : " ") + std::string(vessa::diagnosis::check_id_text(check.id)) + " "
            + std::string(vessa::diagnosis::check_status_text(check.status));
        if (check.reason) {
            text += " (" + std::string(vessa::diagnosis::check_reason_text(*check.reason)) + ")";
        }
    }
    return text;
}

vessa::json::Json row_json(const DiagnosisRow& row, const std::string& times)
{
    return vessa::json::Json{{"scenario", row.scenario}, {"expected_verdict", row.expected_verdict},
        {"expected_finding", row.expected_finding}, {"verdict", row.verdict}, {"leading", row.leading},
        {"right", row.right}, {"false_all_good", row.false_all_good}, {"seconds", row.seconds}, {"times", times}};
}

DiagnosisRow row_of(const vessa::json::Json& value)
{
    return DiagnosisRow{.scenario = value.at("scenario"), .expected_verdict = value.at("expected_verdict"),
        .expected_finding = value.at("expected_finding"), .verdict = value.at("verdict"), .leading = value.at("leading"),
        .right = value.at("right"), .false_all_good = value.at("false_all_good"), .seconds = value.at("seconds")};
}

// Each scenario runs in a child process of its own, as each lab test does: the program builds its
// TLS trust store once per process, while every lab makes a fresh certificate authority.
void BM_DiagnosisScenario(benchmark::State& state, const vessa::lab::DiagnosisScenario* scenario)
{
    // As the command runs it: always with the speed test, at the size users get by default.
    auto as_run = *scenario;
    as_run.speed = true;
    as_run.speed_bytes = vessa::settings::AppSettings{}.speed_test_bytes;
    for (auto _ : state) {
        const std::string answer = vessa::testing::run_in_child_network([&] {
            try {
                vessa::lab::require_isolated_namespace();
                const auto run = vessa::lab::run_diagnosis(as_run);
                return vessa::json::compact(row_json(judge(*scenario, run),
                    vessa::lab::diagnosis_times(scenario->name, run) + "\n  " + speed_text(run.measurement) + "\n  "
                        + judgement_text(run)));
            } catch (const std::exception& failure) {
                return std::string(failure.what());
            }
        });
        const auto parsed = vessa::json::Json::parse(answer, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            state.SkipWithError(answer.c_str());
            return;
        }
        const auto row = row_of(parsed);
        std::printf("%s\n", parsed.at("times").get<std::string>().c_str());
        state.counters["right"] = row.right ? 1 : 0;
        state.counters["false_all_good"] = row.false_all_good ? 1 : 0;
        state.counters["seconds"] = row.seconds;
        diagnosis_rows().push_back(row);
    }
}

void BM_DiagnosisTable(benchmark::State& state)
{
    const auto& rows = diagnosis_rows();
    for (auto _ : state) {
        std::printf("%-32s | %-18s %-40s | %-18s %-40s | %s | %6s\n", "scenario", "expected verdict", "expected finding",
            "our verdict", "our leading finding", "right", "s");
        for (const auto& row : rows) {
            std::printf("%-32s | %-18s %-40s | %-18s %-40s | %-5s | %6.1f\n", row.scenario.c_str(),
                row.expected_verdict.c_str(), row.expected_finding.c_str(), row.verdict.c_str(), row.leading.c_str(),
                row.right ? "yes" : "NO", row.seconds);
        }
    }
    const auto healthy = std::ranges::find(rows, std::string("healthy"), &DiagnosisRow::scenario);
    const auto worst = std::ranges::max_element(rows, {}, &DiagnosisRow::seconds);
    state.counters["scenarios"] = static_cast<double>(rows.size());
    state.counters["right"] = static_cast<double>(std::ranges::count_if(rows, &DiagnosisRow::right));
    state.counters["false_all_good"] = static_cast<double>(std::ranges::count_if(rows, &DiagnosisRow::false_all_good));
    state.counters["healthy_s"] = healthy == rows.end() ? 0 : healthy->seconds;
    state.counters["worst_s"] = worst == rows.end() ? 0 : worst->seconds;
    if (worst != rows.end()) {
        std::printf("slowest: %s, %.1f s\n", worst->scenario.c_str(), worst->seconds);
    }
}

// One benchmark per scenario, by its name, then the table of those that ran.
[[maybe_unused]] const bool registered = [] {
    for (const auto& scenario : vessa::lab::diagnosis_scenarios()) {
        std::string name = "BM_DiagnosisScenario/";
        for (const char c : scenario.name) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (plain) {
                name += c;
            } else if (name.back() != '_' && name.back() != '/') {
                name += '_';
            }
        }
        while (name.back() == '_') {
            name.pop_back();
        }
        benchmark::RegisterBenchmark(name.c_str(), BM_DiagnosisScenario, &scenario)
            ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_DiagnosisTable", BM_DiagnosisTable)->Iterations(1);
    return true;
}();

} // namespace diagnosis_bench
