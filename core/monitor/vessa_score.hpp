// VessaScore: the health score of one target as the monitor computes it and the page, the tray
// and the metrics show it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/json/json.hpp"

namespace vessa::monitor {

// The score's state level; the tray colours its icon by it.
enum class ScoreState : std::uint8_t { instant = 0, high_jitter = 1, degraded = 2 };

enum class ScoreReasonKind : std::uint8_t { loss, jitter, latency, low };

// What pulled the score down, with the value that did it.
struct ScoreReason {
    ScoreReasonKind kind = ScoreReasonKind::low;
    double value = 0.0;

    friend bool operator==(const ScoreReason&, const ScoreReason&) = default;
};

struct VessaScore {
    std::uint8_t score = 0;  // 0 to 100
    ScoreState state = ScoreState::instant;
    std::optional<ScoreReason> reason;

    // The same as the free to_json below, for replies that write a record through its member.
    json::Json to_json() const;
    friend bool operator==(const VessaScore&, const VessaScore&) = default;
};

// "instant", "highJitter", "degraded".
const char* score_state_name(ScoreState state);
// "loss", "jitter", "latency", "low".
const char* score_reason_kind_name(ScoreReasonKind kind);

// {"kind", "value"}.
json::Json to_json(const ScoreReason& reason);
// {"score", "state", "reason"}; reason is null when there is none.
json::Json to_json(const VessaScore& score);

} // namespace vessa::monitor
