// The clock check's offset against a lab NTP server whose clock is off by a known amount (0, +2.5 s
// and −90 s), next to Debian's ntpdate -q (ntpsec) on the same server, across a provider line
// whose delay is 6 ms upstream and 2 ms downstream. An SNTP offset is off by half the path's
// asymmetry (here +2 ms) by its nature; the figure of merit is the error beyond that (median, mean
// and worst of 20 rounds). The tools take turns, so load falls on both.
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/support/percentile.hpp"
#include "core/ntp/ntp_check.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/fake_ntp_server.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int kNtpRounds = 20;
constexpr double kHalfAsymmetryMs = 2.0;

struct Tally {
    double true_offset_ms = 0;
    std::vector<double> errors;
    double sum = 0;
    double worst = 0;
    void add(double offset_ms)
    {
        const double error = std::fabs(offset_ms - true_offset_ms - kHalfAsymmetryMs);
        errors.push_back(error);
        sum += error;
        worst = std::max(worst, error);
    }
    int count() const { return static_cast<int>(errors.size()); }
    double median() const { return vessa::bench::percentile(errors, 0.5); }
};

// "2026-12-13 23:00:00.123456 (+0000) +2.500123 +/- 0.003 1.1.1.1 s2 no-leap": the offset in seconds.
bool ntpdate_offset(const std::string& output, double& offset_ms)
{
    const auto at = output.find(") ");
    if (at == std::string::npos) {
        return false;
    }
    char* end = nullptr;
    const double seconds = std::strtod(output.c_str() + at + 2, &end);
    if (end == output.c_str() + at + 2) {
        return false;
    }
    offset_ms = seconds * 1000.0;
    return true;
}

void BM_NtpOffsetAgainstNtpdate(benchmark::State& state)
{
    const auto true_offset = std::chrono::milliseconds(state.range(0));
    try {
        vessa::lab::require_isolated_namespace();
        auto topology = vessa::lab::home_topology();
        topology.link("line").impairment =
            vessa::lab::Impairment{.a_to_b = {.delay = 6ms}, .b_to_a = {.delay = 2ms}};
        vessa::lab::LabNetwork lab(topology);
        lab.start_server<vessa::lab::FakeNtpServer>("cloudflare", "1.1.1.1",
                                                    vessa::lab::NtpServerSettings{.offset = true_offset});
        for (auto _ : state) {
            Tally ours{.true_offset_ms = static_cast<double>(true_offset.count())};
            Tally theirs{.true_offset_ms = static_cast<double>(true_offset.count())};
            for (int round = 0; round < kNtpRounds; ++round) {
                const auto report = lab.run_in("client", [] {
                    vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 1, .blocking_threads = 1});
                    return runtime.block_on(vessa::ntp::ntp_check({"1.1.1.1"}, {}));
                });
                if (report.results.at(0).offset_ms) {
                    ours.add(*report.results[0].offset_ms);
                }
                const auto result = lab.run_program("client", {"ntpdate", "-q", "1.1.1.1"}, {.timeout = 20s});
                double offset = 0;
                if (ntpdate_offset(result.output, offset)) {
                    theirs.add(offset);
                }
            }
            if (ours.count() == 0 || theirs.count() == 0) {
                state.SkipWithError("no offsets from one of the tools");
                return;
            }
            state.counters["ours_answers"] = ours.count();
            state.counters["ours_median_error_ms"] = ours.median();
            state.counters["ours_mean_error_ms"] = ours.sum / ours.count();
            state.counters["ours_worst_error_ms"] = ours.worst;
            state.counters["ntpdate_answers"] = theirs.count();
            state.counters["ntpdate_median_error_ms"] = theirs.median();
            state.counters["ntpdate_mean_error_ms"] = theirs.sum / theirs.count();
            state.counters["ntpdate_worst_error_ms"] = theirs.worst;
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_NtpOffsetAgainstNtpdate)->ArgName("offset_ms")->Arg(0)->Arg(2'500)->Arg(-90'000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
