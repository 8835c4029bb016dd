// One target's part of a tick once its probe has answered (or not): the sample it adds to the
// history and the reading it shows. The tick holds the histories' lock around these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/monitor/target_reading.hpp"
#include "core/monitor/wan_follower.hpp"
#include "core/monitor/window_statistics.hpp"
#include "core/settings/score_criteria.hpp"
#include "core/state/target_history.hpp"

namespace vessa::monitor {

// What one tick adds to a target's history and says of it.
struct TickSample {
    std::optional<double> latency_ms;    // the sample stored in the history
    bool silent = false;                 // nothing of the target answered
    // What the tick says of the target for its status and incidents: the sample, except that an
    // internet tick not decided yet counts as answered when another address was.
    std::optional<double> status_answer;
    WindowRules rules;
};

// A target with one answer per tick: its probe's latency.
TickSample single_target_sample(std::optional<double> latency_ms);

// The internet's tick: amends the history's samples the follower has decided about, and tells
// what this tick adds.
TickSample internet_sample(state::TargetHistory& history, const WanSample& sample,
    const std::array<std::optional<double>, kWanAddresses>& echoes);

struct TickReading {
    TargetReading reading;
    WindowStatistics statistics;
};

// The reading after this tick's sample: the window's statistics, the status from this tick's
// answer and them, and the latency shown (the window's mean; none during an outage). For the
// internet, `internet_misses` is the run of ticks in which nothing answered: "down" needs three.
TickReading tick_reading(const state::TargetHistory& history, const TickSample& sample,
    const settings::ScoreCriteria& criteria, std::optional<std::uint32_t> internet_misses);

} // namespace vessa::monitor
