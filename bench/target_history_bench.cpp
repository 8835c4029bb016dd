// A push into a full history: the monitor does one per target per second, and a full day's ring
// must drop its oldest sample without moving the others or growing.
#include <benchmark/benchmark.h>

#include "core/state/target_history.hpp"

namespace {

void BM_TargetHistoryPushAtLimit(benchmark::State& state)
{
    auto history = vessa::state::new_target_history();
    std::uint64_t now = 0;
    for (; now < vessa::state::TargetHistory::kMaxLen; ++now) {
        history.push({now, 1.0});
    }
    for (auto _ : state) {
        history.push({now++, 2.0});
        benchmark::DoNotOptimize(history[0]);
    }
    state.counters["room"] = static_cast<double>(history.room());
}
BENCHMARK(BM_TargetHistoryPushAtLimit);

} // namespace
