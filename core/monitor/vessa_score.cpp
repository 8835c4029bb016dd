#include "core/monitor/vessa_score.hpp"

namespace vessa::monitor {

const char* score_state_name(ScoreState state)
{
    switch (state) {
    case ScoreState::instant: return "instant";
    case ScoreState::high_jitter: return "highJitter";
    case ScoreState::degraded: return "degraded";
    }
    return "degraded";
}

const char* score_reason_kind_name(ScoreReasonKind kind)
{
    switch (kind) {
    case ScoreReasonKind::loss: return "loss";
    case ScoreReasonKind::jitter: return "jitter";
    case ScoreReasonKind::latency: return "latency";
    case ScoreReasonKind::low: return "low";
    }
    return "low";
}

json::Json to_json(const ScoreReason& reason)
{
    json::Json object = json::Json::object();
    object["kind"] = score_reason_kind_name(reason.kind);
    object["value"] = reason.value;
    return object;
}

json::Json to_json(const VessaScore& score)
{
    json::Json object = json::Json::object();
    object["score"] = score.score;
    object["state"] = score_state_name(score.state);
    object["reason"] = score.reason ? to_json(*score.reason) : json::Json(nullptr);
    return object;
}

json::Json VessaScore::to_json() const
{
    return monitor::to_json(*this);
}

} // namespace vessa::monitor
