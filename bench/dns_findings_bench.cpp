// How often whole diagnoses of the DNS scenarios whose datagrams are lost at random (tests/lab
// diagnosis_lab) say what: a router's resolver that loses three in ten of its queries should seldom
// read all good, one that loses one in ten (about a lookup in five) is shown for comparison, and a
// line that loses one frame in twenty each way should seldom be put on the router's resolver.
//   - BM_DnsFindingRates/<scenario>/<runs>: all_good, resolver_lost (the rules found the resolver
//     lost more lookups than the line explains), blamed (a DNS finding put the fault on the
//     resolver, for its losses or its time), slow_by_load (found slow by less than a second with
//     no loss the line does not explain: a crowded machine's doing, not in blamed), unstable (the
//     line was found unstable),
//     dns_check_clean (the dns check's own lookups lost nothing: a rule judging them alone saw no
//     fault), each as a count and a rate, and the runs' mean seconds. It prints each run.
// The lab cases DnsFindingsLabTest bound the same rates over fewer runs. The program trusts the
// first lab's authority for as long as it runs, so in a later scenario of the same process the
// control sites' certificates are untrusted and no run reads all good: for all_good, run one
// scenario at a time (scripts/bench.sh BM_DnsFindingRates/lossy_line).
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "tests/lab/diagnosis_lab.hpp"
#include "tests/lab/dns_runs.hpp"
#include "tests/lab/isolation_guard.hpp"

// A named namespace: the benchmarks are compiled in batches of files that share file scope.
namespace dns_findings_bench {

constexpr std::uint32_t kRunsAtOnce = 20;

// The scenario is made when the benchmark runs: the lab's scenario table is built on first use.
using ScenarioMaker = vessa::lab::DiagnosisScenario (*)();

vessa::lab::DiagnosisScenario named(const char* name)
{
    return vessa::lab::diagnosis_scenario(name);
}

void BM_DnsFindingRates(benchmark::State& state, ScenarioMaker make)
{
    const auto scenario = make();
    const char* scenario_name = scenario.name.c_str();
    const auto total = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        std::vector<vessa::lab::DiagnosisRun> all;
        try {
            vessa::lab::require_isolated_namespace();
            // One lab for every run: the program trusts the first lab's authority for as long as
            // it runs, and the resolver's draws go on from run to run.
            all = vessa::lab::run_diagnoses(scenario, total, kRunsAtOnce);
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
            return;
        }
        for (const auto& run : all) {
            std::printf("  %s\n", vessa::lab::dns_judgement(run).c_str());
        }
        const auto tally = vessa::lab::dns_tally(all);
        std::printf("%s: %s\n", scenario_name, vessa::lab::dns_tally_text(tally).c_str());
        const auto runs = static_cast<double>(tally.runs);
        const auto count = [&](const char* name, std::uint32_t value) {
            state.counters[name] = value;
            state.counters[std::string(name) + "_rate"] = value / runs;
        };
        count("all_good", tally.all_good);
        count("resolver_lost", tally.resolver_lost);
        count("blamed", tally.blamed);
        count("slow_by_load", tally.slow_by_load);
        count("unstable", tally.unstable);
        count("dns_check_clean", tally.dns_check_clean);
        double seconds = 0;
        for (const auto& run : all) {
            seconds += run.seconds;
        }
        state.counters["runs"] = runs;
        state.counters["mean_s"] = seconds / runs;
    }
}

BENCHMARK_CAPTURE(BM_DnsFindingRates, lossy_resolver, +[] { return named("router resolver losing queries"); })
    ->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DnsFindingRates, resolver_losing_one_in_ten, +[] {
    auto scenario = named("router resolver losing queries");
    scenario.name = "router resolver losing one query in ten";
    scenario.router_dns_loss = 0.1;
    return scenario;
})->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DnsFindingRates, lossy_line, +[] { return named("lossy line, router resolver forwarding"); })
    ->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace dns_findings_bench
