// How often the mtu check's path MTU search misses a black hole behind a lossy line: the search
// alone, run many times on the lines of the diagnosis scenarios (tests/lab/diagnosis_lab), in
// batches of 100 searches side by side, each batch on a lab of its own with the line's loss drawn
// from a seed of its own.
//   - BM_PathMtuMisses/<scenario>/<searches>: misses (the search could not tell, or settled a
//     size other than the path's 1280 bytes), could_not_tell, other_size, miss_rate and
//     runs_per_miss, and the searches' mean and longest seconds. Each batch prints its tally.
// The lab case DiagnosisPathMtuLabTest bounds the same rate over one batch.
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/lab/diagnosis_lab.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/path_mtu_searches.hpp"

// A named namespace: the benchmarks are compiled in batches of files that share file scope.
namespace path_mtu_bench {

constexpr std::uint32_t kBlackHoleMtu = 1280;
constexpr std::uint32_t kSearchesPerBatch = 100;

void BM_PathMtuMisses(benchmark::State& state, const char* scenario_name)
{
    const auto total = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        std::vector<vessa::lab::PathMtuSearch> all;
        try {
            vessa::lab::require_isolated_namespace();
            const auto& scenario = vessa::lab::diagnosis_scenario(scenario_name);
            for (std::uint64_t seed = 1; all.size() < total; ++seed) {
                const auto batch = vessa::lab::run_path_mtu_searches(scenario,
                    std::min<std::uint32_t>(kSearchesPerBatch, total - static_cast<std::uint32_t>(all.size())), seed);
                std::printf("%s, seed %llu: %s\n", scenario_name, static_cast<unsigned long long>(seed),
                    vessa::lab::path_mtu_tally(batch, kBlackHoleMtu).c_str());
                std::fflush(stdout);
                all.insert(all.end(), batch.begin(), batch.end());
            }
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
            return;
        }
        const auto misses = vessa::lab::path_mtu_misses(all, kBlackHoleMtu);
        const auto untold = std::ranges::count_if(all, [](const vessa::lab::PathMtuSearch& s) { return !s.result; });
        double seconds = 0;
        double longest = 0;
        for (const auto& search : all) {
            seconds += search.seconds;
            longest = std::max(longest, search.seconds);
        }
        std::printf("%s: %s\n", scenario_name, vessa::lab::path_mtu_tally(all, kBlackHoleMtu).c_str());
        state.counters["searches"] = static_cast<double>(all.size());
        state.counters["misses"] = misses;
        state.counters["could_not_tell"] = static_cast<double>(untold);
        state.counters["other_size"] = static_cast<double>(std::ranges::count_if(all, [](const vessa::lab::PathMtuSearch& s) {
            return s.result && s.result->bytes && *s.result->bytes != kBlackHoleMtu;
        }));
        state.counters["miss_rate"] = static_cast<double>(misses) / static_cast<double>(all.size());
        state.counters["runs_per_miss"] = misses > 0 ? static_cast<double>(all.size()) / misses : 0.0;
        state.counters["mean_s"] = seconds / static_cast<double>(all.size());
        state.counters["longest_s"] = longest;
    }
}

BENCHMARK_CAPTURE(BM_PathMtuMisses, lossy_line, "path MTU black hole on a lossy line")
    ->Arg(600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PathMtuMisses, very_lossy_line, "path MTU black hole on a very lossy line")
    ->Arg(600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace path_mtu_bench
