// The incident log's rules: which spike a tick's statistics amount to, one entry per episode of a
// target and kind, the 1,000-entry limit, and the log's JSON and CSV forms.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "core/monitor/incident.hpp"
#include "core/settings/app_settings.hpp"

namespace vessa::monitor {

// An episode ends once its condition has not been seen for this long; the condition seen again
// after that is a new entry.
inline constexpr std::uint64_t kIncidentRepeatMs = 60'000;
inline constexpr std::size_t kIncidentLogLimit = 1'000;

// "packetLoss", "highLatency", "highJitter".
const char* incident_kind_name(IncidentKind kind);

// Records at most one incident for a tick's statistics of one target: heavy loss first, then
// heavy jitter, then a latency above the bad limit (only when this tick's probe answered). The
// spike is recorded only when no episode of this target and kind is open; each open episode of
// this target whose condition holds now is kept open, and episodes whose condition has not been
// seen for 60 s end. A full log makes room by dropping the oldest entry of the target with the
// most entries, so one target's repeated trouble never pushes out another target's record.
void record_incident(IncidentLog& log, const std::string& target_id, const std::string& target_label,
    std::optional<double> latency_ms, double jitter_ms, double loss_pct, const settings::Thresholds& limits,
    std::uint64_t now_ms);

// Empties the log and ends every episode, so a condition that still holds is recorded again.
void clear_incident_log(IncidentLog& log);

// {"timestampMs", "targetId", "targetLabel", "kind", "detail": {"kind", "value"?}}.
json::Json to_json(const Incident& incident);

// The detail as the CSV shows it: "packet loss 66.7%", "jitter 41.0ms", "latency 512ms",
// "probe timed out (packet lost)".
std::string incident_detail_text(const IncidentDetail& detail);

// The whole log as CSV: the header "timestamp_ms,target,kind,detail", then one line per incident,
// oldest first.
std::string incidents_csv(const std::deque<Incident>& log);

} // namespace vessa::monitor
