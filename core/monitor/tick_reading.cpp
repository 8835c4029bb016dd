#include "core/monitor/tick_reading.hpp"

#include <algorithm>

#include "core/monitor/health_score.hpp"
#include "core/monitor/target_probes.hpp"

namespace vessa::monitor {

TickSample single_target_sample(std::optional<double> latency_ms)
{
    TickSample sample;
    sample.latency_ms = latency_ms;
    sample.silent = !latency_ms;
    sample.status_answer = latency_ms;
    return sample;
}

TickSample internet_sample(state::TargetHistory& history, const WanSample& sample,
    const std::array<std::optional<double>, kWanAddresses>& echoes)
{
    const std::size_t amended = std::min(sample.amended.size(), history.size());
    for (std::size_t i = 0; i < amended; ++i) {
        history[history.size() - amended + i].latency_ms = sample.amended[sample.amended.size() - amended + i];
    }
    TickSample tick;
    tick.latency_ms = sample.latency_ms;
    tick.silent = sample.silent;
    tick.status_answer = sample.undecided > 0 ? best_finite_latency({echoes.begin(), echoes.end()}) : sample.latency_ms;
    tick.rules.outage_ticks = kInternetOutageTicks;
    tick.rules.undecided = sample.undecided;
    return tick;
}

TickReading tick_reading(const state::TargetHistory& history, const TickSample& sample,
    const settings::ScoreCriteria& criteria, std::optional<std::uint32_t> internet_misses)
{
    TickReading out;
    const std::size_t take = std::min(kStatisticsLookback, history.size());
    std::vector<state::Sample> recent;
    recent.reserve(take);
    for (std::size_t i = history.size() - take; i < history.size(); ++i) {
        recent.push_back(history[i]);
    }
    out.statistics = window_statistics(recent, sample.rules);
    std::uint8_t level = hop_status(criteria, sample.status_answer, out.statistics.jitter_ms, out.statistics.loss_pct);
    // One or two ticks without any answer are a hiccup; "down" needs three in a row.
    if (internet_misses && level == 2 && *internet_misses < 3) {
        level = 1;
    }
    TargetReading& reading = out.reading;
    // During an outage the target shows no latency: the old mean would describe a line that is
    // not there.
    if (!out.statistics.outage) {
        reading.latency_ms = out.statistics.mean_latency_ms ? out.statistics.mean_latency_ms : sample.status_answer;
    }
    reading.jitter_ms = out.statistics.jitter_ms;
    reading.packet_loss_pct = out.statistics.loss_pct;
    reading.status = status_of_level(level);
    return out;
}

} // namespace vessa::monitor
