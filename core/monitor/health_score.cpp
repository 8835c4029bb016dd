#include "core/monitor/health_score.hpp"

#include <algorithm>
#include <cmath>

namespace vessa::monitor {

std::optional<double> mean_latency(std::span<const state::Sample> window)
{
    double sum = 0.0;
    std::size_t answered = 0;
    for (const auto& sample : window) {
        if (sample.latency_ms) {
            sum += *sample.latency_ms;
            ++answered;
        }
    }
    if (answered == 0) {
        return std::nullopt;
    }
    return sum / static_cast<double>(answered);
}

double loss_pct(std::span<const state::Sample> window)
{
    if (window.empty()) {
        return 0.0;
    }
    const auto lost = std::ranges::count_if(window, [](const state::Sample& sample) { return !sample.latency_ms; });
    return static_cast<double>(lost) / static_cast<double>(window.size()) * 100.0;
}

double compute_jitter(std::span<const state::Sample> window)
{
    std::size_t answered = 0;
    for (const auto& sample : window) {
        answered += sample.latency_ms ? 1 : 0;
    }
    if (answered < 2) {
        return 0.0;
    }
    const double mean = *mean_latency(window);
    double squares = 0.0;
    for (const auto& sample : window) {
        if (sample.latency_ms) {
            const double difference = *sample.latency_ms - mean;
            squares += difference * difference;
        }
    }
    return std::sqrt(squares / static_cast<double>(answered));
}

VessaScore compute_score(const settings::ScoreCriteria& criteria, std::optional<double> latency_ms,
    double jitter_ms, double loss)
{
    const settings::Thresholds limits = settings::score_thresholds(criteria);
    if (!latency_ms && loss >= 100.0) {
        return VessaScore{0, ScoreState::degraded, ScoreReason{ScoreReasonKind::loss, loss}};
    }
    const double latency_part =
        latency_ms ? std::clamp(100.0 - 100.0 * *latency_ms / limits.ping_bad_ms, 0.0, 100.0) * 0.4 : 0.0;
    const double jitter_part = std::clamp(100.0 - 30.0 * jitter_ms / limits.jitter_good_ms, 0.0, 100.0);
    const double loss_part = std::clamp(100.0 - 10.0 * loss / limits.loss_good_pct, 0.0, 100.0);
    // std::round rounds halves away from zero; a NaN input would make the total NaN, which the
    // clamp below cannot catch, so it is read as 0.
    double total = std::round((0.3 * jitter_part + latency_part) + 0.3 * loss_part);
    if (std::isnan(total)) {
        total = 0.0;
    }
    const auto score = static_cast<std::uint8_t>(std::clamp(total, 0.0, 100.0));

    ScoreState state = ScoreState::instant;
    if (loss > 5.0 * limits.loss_good_pct || score < 50) {
        state = ScoreState::degraded;
    } else if (jitter_ms > limits.jitter_good_ms || loss > limits.loss_good_pct || score < 80) {
        state = ScoreState::high_jitter;
    }
    if (state == ScoreState::instant) {
        return VessaScore{score, state, std::nullopt};
    }
    ScoreReason reason{ScoreReasonKind::low, static_cast<double>(score)};
    if (loss > limits.loss_good_pct) {
        reason = {ScoreReasonKind::loss, loss};
    } else if (jitter_ms > limits.jitter_good_ms) {
        reason = {ScoreReasonKind::jitter, jitter_ms};
    } else if (latency_ms && *latency_ms > limits.ping_good_ms) {
        reason = {ScoreReasonKind::latency, *latency_ms};
    }
    return VessaScore{score, state, reason};
}

std::uint8_t hop_status(const settings::ScoreCriteria& criteria, std::optional<double> latency_ms,
    double jitter_ms, double loss)
{
    const settings::Thresholds limits = settings::score_thresholds(criteria);
    if (!latency_ms) {
        return loss >= 50.0 ? 2 : 1;
    }
    const double slow = limits.ping_good_ms + 2.0 * (limits.ping_bad_ms - limits.ping_good_ms) / 3.0;
    if (loss > 2.5 * limits.loss_good_pct || jitter_ms > 2.0 * limits.jitter_good_ms || *latency_ms > slow) {
        return 1;
    }
    return 0;
}

TargetStatus status_of_level(std::uint8_t level)
{
    switch (level) {
    case 0: return TargetStatus::online;
    case 1: return TargetStatus::degraded;
    default: return TargetStatus::down;
    }
}

std::vector<state::Sample> last_samples(const state::TargetHistory& history, std::size_t count)
{
    const std::size_t take = std::min(count, history.size());
    std::vector<state::Sample> out;
    out.reserve(take);
    for (std::size_t i = history.size() - take; i < history.size(); ++i) {
        out.push_back(history[i]);
    }
    return out;
}

} // namespace vessa::monitor
