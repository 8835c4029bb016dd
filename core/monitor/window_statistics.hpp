// A target's reading from its recent samples: the mean latency, jitter and loss of the last
// 30 ticks, with outages told apart from loss.
//
// An outage is a run of silent ticks (nothing of the target answered) at least `outage_ticks`
// long. While one lasts, the target is lost outright: no latency, loss 100. Once the target
// answers again the outage is over and its ticks leave the statistics, so the reading recovers
// at once instead of carrying the outage as loss until it has left the window; the outage itself
// stays in the history and the incident log. Scattered lost ticks are loss as always.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "core/state/target_history.hpp"

namespace vessa::monitor {

inline constexpr std::size_t kStatisticsWindow = 30;
// Silent ticks in a row that make an outage. The internet asks three addresses each tick, so
// three silent ticks are already a cut line; a target with one address needs five, since a line
// losing 30 % of its packets loses three in a row every 37 ticks and five only every 400.
inline constexpr std::size_t kInternetOutageTicks = 3;
inline constexpr std::size_t kOutageTicks = 5;

struct WindowRules {
    std::size_t outage_ticks = kOutageTicks;
    // The newest samples whose meaning is not decided yet; left out (see wan_follower.hpp).
    std::size_t undecided = 0;
};

struct WindowStatistics {
    std::optional<double> mean_latency_ms;  // none when no counted sample answered
    double jitter_ms = 0.0;
    double loss_pct = 0.0;
    bool outage = false;                    // an outage lasts now
};

// How many of a history's newest samples window_statistics needs: the window and enough before
// it to see whether its oldest silent ticks belong to a longer outage.
inline constexpr std::size_t kStatisticsLookback = kStatisticsWindow + kOutageTicks;

// The statistics of the last 30 samples of `recent` (the newest samples of a history, oldest
// first; pass up to kStatisticsLookback of them).
WindowStatistics window_statistics(std::span<const state::Sample> recent, WindowRules rules);

} // namespace vessa::monitor
