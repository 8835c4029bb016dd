// The health score: turns a window of samples into the numbers the user sees (mean latency,
// jitter, loss), a 0–100 score with its state and reason, and the status of a single reading.
// Pure functions of their arguments, callable from any thread.
#pragma once

#include <vector>

#include <cstdint>
#include <optional>
#include <span>

#include "core/monitor/target_reading.hpp"
#include "core/monitor/vessa_score.hpp"
#include "core/settings/score_criteria.hpp"
#include "core/state/target_history.hpp"

namespace vessa::monitor {

// The mean of the answered latencies; none when no sample answered.
std::optional<double> mean_latency(std::span<const state::Sample> window);
// The share of unanswered samples in percent; 0 for an empty window.
double loss_pct(std::span<const state::Sample> window);
// The population standard deviation of the answered latencies; 0 with fewer than two.
double compute_jitter(std::span<const state::Sample> window);

// The score of one window's statistics under the criteria's limits.
VessaScore compute_score(const settings::ScoreCriteria& criteria, std::optional<double> latency_ms,
    double jitter_ms, double loss_pct);

// 0 good, 1 warning, 2 bad: the status level of one reading.
std::uint8_t hop_status(const settings::ScoreCriteria& criteria, std::optional<double> latency_ms,
    double jitter_ms, double loss_pct);

// A status level as the reading's status: 0 online, 1 degraded, 2 (or more) down.
TargetStatus status_of_level(std::uint8_t level);

// The last `count` samples of a history (fewer when it holds fewer), oldest first.
std::vector<state::Sample> last_samples(const state::TargetHistory& history, std::size_t count);

} // namespace vessa::monitor
