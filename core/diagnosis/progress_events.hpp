// The payloads of "vessa:diagnose-progress": {"event":"started","check":…} when a check begins and
// {"event":"finished","outcome":{…}} when it ends.
#pragma once

#include "core/diagnosis/measurement.hpp"
#include "core/json/json.hpp"

namespace vessa::diagnosis {

inline json::Json started_event(CheckId id)
{
    return json::Json{{"event", "started"}, {"check", check_id_text(id)}};
}

inline json::Json finished_event(const CheckOutcome& outcome)
{
    return json::Json{{"event", "finished"}, {"outcome", outcome}};
}

} // namespace vessa::diagnosis
