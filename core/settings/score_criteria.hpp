// The score thresholds the health score uses, and the normalisation of the user's own ones:
// each custom threshold is snapped to the step and range the settings view offers, so a value
// typed by hand (or a stale file) can never make the score meaningless.
#pragma once

#include "core/settings/app_settings.hpp"

namespace vessa::settings {

// Each value: its default when not finite, clamped to its range, rounded to its step, clamped
// again; then pingBadMs is kept above pingGoodMs (pingGoodMs + 10, at most 1,500).
Thresholds effective_thresholds(const Thresholds& thresholds);

// The same mode, with `custom` normalised whatever the mode.
ScoreCriteria effective_score_criteria(const ScoreCriteria& criteria);

// standard 150/300/30/2, slow 300/600/60/5, custom the normalised custom values.
Thresholds score_thresholds(const ScoreCriteria& criteria);

} // namespace vessa::settings
