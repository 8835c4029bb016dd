#include "core/settings/score_criteria.hpp"

#include <algorithm>
#include <cmath>

namespace vessa::settings {
namespace {

struct Rule {
    double fallback;
    double low;
    double high;
    double step;
};

double snap(double value, const Rule& rule)
{
    if (!std::isfinite(value)) {
        value = rule.fallback;
    }
    value = std::clamp(value, rule.low, rule.high);
    // std::round rounds halves away from zero, which is what the settings view shows.
    value = std::round(value / rule.step) * rule.step;
    return std::clamp(value, rule.low, rule.high);
}

constexpr Rule kPingGood{150.0, 20.0, 500.0, 10.0};
constexpr Rule kPingBad{300.0, 50.0, 1500.0, 10.0};
constexpr Rule kJitterGood{30.0, 5.0, 150.0, 5.0};
constexpr Rule kLossGood{2.0, 0.5, 10.0, 0.5};

} // namespace

Thresholds effective_thresholds(const Thresholds& thresholds)
{
    Thresholds out;
    out.ping_good_ms = snap(thresholds.ping_good_ms, kPingGood);
    out.ping_bad_ms = snap(thresholds.ping_bad_ms, kPingBad);
    out.jitter_good_ms = snap(thresholds.jitter_good_ms, kJitterGood);
    out.loss_good_pct = snap(thresholds.loss_good_pct, kLossGood);
    if (out.ping_bad_ms <= out.ping_good_ms) {
        out.ping_bad_ms = std::min(out.ping_good_ms + 10.0, kPingBad.high);
    }
    return out;
}

ScoreCriteria effective_score_criteria(const ScoreCriteria& criteria)
{
    return ScoreCriteria{criteria.mode, effective_thresholds(criteria.custom)};
}

Thresholds score_thresholds(const ScoreCriteria& criteria)
{
    switch (criteria.mode) {
    case ScoreMode::standard:
        return Thresholds{150.0, 300.0, 30.0, 2.0};
    case ScoreMode::slow:
        return Thresholds{300.0, 600.0, 60.0, 5.0};
    case ScoreMode::custom:
        break;
    }
    return effective_thresholds(criteria.custom);
}

} // namespace vessa::settings
