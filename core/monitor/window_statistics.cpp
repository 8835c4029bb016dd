#include "core/monitor/window_statistics.hpp"

#include <algorithm>
#include <vector>

#include "core/monitor/health_score.hpp"

namespace vessa::monitor {

WindowStatistics window_statistics(std::span<const state::Sample> recent, WindowRules rules)
{
    const std::size_t decided = recent.size() - std::min(rules.undecided, recent.size());
    const auto samples = recent.first(decided);
    const std::size_t outage_ticks = std::max<std::size_t>(rules.outage_ticks, 1);

    // Marks each sample that belongs to a run of silent ticks long enough to be an outage. The
    // runs are measured over all of `samples`, so an outage that began before the window still
    // counts as one when only its end is inside.
    std::vector<bool> in_outage(samples.size(), false);
    for (std::size_t start = 0; start < samples.size();) {
        if (!samples[start].silent) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < samples.size() && samples[end].silent) {
            ++end;
        }
        if (end - start >= outage_ticks) {
            std::fill(in_outage.begin() + static_cast<std::ptrdiff_t>(start),
                in_outage.begin() + static_cast<std::ptrdiff_t>(end), true);
        }
        start = end;
    }

    WindowStatistics statistics;
    if (!samples.empty() && in_outage.back()) {
        statistics.outage = true;
        statistics.loss_pct = 100.0;
        return statistics;
    }
    const std::size_t first = samples.size() - std::min(kStatisticsWindow, samples.size());
    std::vector<state::Sample> counted;
    counted.reserve(samples.size() - first);
    for (std::size_t i = first; i < samples.size(); ++i) {
        if (!in_outage[i]) {
            counted.push_back(samples[i]);
        }
    }
    statistics.mean_latency_ms = mean_latency(counted);
    statistics.jitter_ms = compute_jitter(counted);
    statistics.loss_pct = loss_pct(counted);
    return statistics;
}

} // namespace vessa::monitor
