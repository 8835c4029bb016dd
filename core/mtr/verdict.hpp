// Where loss or delay begins on the path: the one-line judgement the trace sends with every update.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "core/json/json.hpp"
#include "core/mtr/hop_stats.hpp"

namespace vessa::mtr {

struct VerdictCollecting {
    friend bool operator==(const VerdictCollecting&, const VerdictCollecting&) = default;
};
struct VerdictLossFrom {
    std::uint8_t hop = 0;
    double loss_pct = 0;
    HopOwner owner = HopOwner::unknown;
    friend bool operator==(const VerdictLossFrom&, const VerdictLossFrom&) = default;
};
struct VerdictDelayFrom {
    std::uint8_t hop = 0;
    double jump_ms = 0;
    HopOwner owner = HopOwner::unknown;
    friend bool operator==(const VerdictDelayFrom&, const VerdictDelayFrom&) = default;
};
struct VerdictOk {
    double avg_ms = 0;
    friend bool operator==(const VerdictOk&, const VerdictOk&) = default;
};
struct VerdictDestinationSilent {
    std::uint8_t hop = 0;
    friend bool operator==(const VerdictDestinationSilent&, const VerdictDestinationSilent&) = default;
};

using Verdict =
    std::variant<VerdictCollecting, VerdictLossFrom, VerdictDelayFrom, VerdictOk, VerdictDestinationSilent>;

// Tagged by `kind`: "collecting"; "loss_from" {hop, loss_pct, owner}; "delay_from" {hop, jump_ms,
// owner}; "ok" {avg_ms}; "destination_silent" {hop}.
json::Json verdict_to_json(const Verdict& verdict);

// Judgement thresholds.
inline constexpr std::uint32_t kRoundsBeforeVerdict = 3;
// Probes of a hop (the destination first of all) before its loss counts.
inline constexpr std::uint32_t kProbesBeforeJudging = 5;
inline constexpr double kLossThresholdPct = 10;
inline constexpr double kDelayStepMs = 30;
inline constexpr double kDelayRecoveryMs = 10;

// The verdict over the whole table after `rounds` finished rounds. `owners` holds one owner per
// entry (classify_hop_owners).
Verdict mtr_verdict(const HopTable& table, std::uint32_t rounds, bool reached, std::uint8_t reached_ttl,
    const std::vector<HopOwner>& owners);

} // namespace vessa::mtr
