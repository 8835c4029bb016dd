#include "core/mtr/verdict.hpp"

namespace vessa::mtr {
namespace {

HopOwner owner_at(const std::vector<HopOwner>& owners, std::size_t index)
{
    return index < owners.size() ? owners[index] : HopOwner::unknown;
}

} // namespace

json::Json verdict_to_json(const Verdict& verdict)
{
    json::Json out = json::Json::object();
    std::visit(
        [&out]<class V>(const V& value) {
            if constexpr (std::is_same_v<V, VerdictCollecting>) {
                out["kind"] = "collecting";
            } else if constexpr (std::is_same_v<V, VerdictLossFrom>) {
                out["kind"] = "loss_from";
                out["hop"] = value.hop;
                out["loss_pct"] = value.loss_pct;
                out["owner"] = hop_owner_name(value.owner);
            } else if constexpr (std::is_same_v<V, VerdictDelayFrom>) {
                out["kind"] = "delay_from";
                out["hop"] = value.hop;
                out["jump_ms"] = value.jump_ms;
                out["owner"] = hop_owner_name(value.owner);
            } else if constexpr (std::is_same_v<V, VerdictOk>) {
                out["kind"] = "ok";
                out["avg_ms"] = value.avg_ms;
            } else {
                out["kind"] = "destination_silent";
                out["hop"] = value.hop;
            }
        },
        verdict);
    return out;
}

Verdict mtr_verdict(const HopTable& table, std::uint32_t rounds, bool reached, std::uint8_t reached_ttl,
    const std::vector<HopOwner>& owners)
{
    if (table.empty() || rounds < kRoundsBeforeVerdict) {
        return VerdictCollecting{};
    }
    if (!reached) {
        const std::uint8_t deepest = last_answering_ttl(table);
        if (deepest == 0) {
            return VerdictCollecting{};
        }
        return VerdictDestinationSilent{deepest};
    }
    if (reached_ttl == 0 || reached_ttl > table.size()) {
        return VerdictCollecting{};
    }
    const std::size_t destination = reached_ttl - 1U;
    const HopStats& target = table[destination];
    if (target.sent < kProbesBeforeJudging) {
        return VerdictCollecting{};
    }

    if (target.loss_pct() >= kLossThresholdPct) {
        // Loss seen at the destination begins at the earliest hop of the unbroken run of lossy
        // hops before it; hops with too few probes or no answer at all say nothing either way.
        std::size_t candidate = destination;
        for (std::size_t index = destination; index > 0; --index) {
            const HopStats& earlier = table[index - 1];
            if (earlier.sent < kProbesBeforeJudging || earlier.received == 0) {
                continue;
            }
            if (earlier.loss_pct() < kLossThresholdPct) {
                break;
            }
            candidate = index - 1;
        }
        return VerdictLossFrom{static_cast<std::uint8_t>(candidate + 1), table[candidate].loss_pct(),
            owner_at(owners, candidate)};
    }

    std::vector<std::size_t> answering;
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (table[index].received > 0) {
            answering.push_back(index);
        }
    }
    double previous_mean = 0;
    for (std::size_t position = 0; position < answering.size(); ++position) {
        const double mean = table[answering[position]].mean;
        const double step = mean - previous_mean;
        previous_mean = mean;
        if (step < kDelayStepMs) {
            continue;
        }
        bool holds = true;
        for (std::size_t later = position + 1; later < answering.size() && holds; ++later) {
            holds = table[answering[later]].mean >= mean - kDelayRecoveryMs;
        }
        if (holds) {
            const std::size_t index = answering[position];
            return VerdictDelayFrom{static_cast<std::uint8_t>(index + 1), step, owner_at(owners, index)};
        }
    }
    return VerdictOk{target.received > 0 ? target.mean : 0.0};
}

} // namespace vessa::mtr
