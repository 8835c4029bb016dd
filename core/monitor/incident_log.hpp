// The incident log's rules: which spike a tick's statistics amount to, the one-per-minute
// de-duplication, the 1,000-entry limit, and the log's JSON and CSV forms.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "core/monitor/incident.hpp"
#include "core/settings/app_settings.hpp"

namespace vessa::monitor {

inline constexpr std::uint64_t kIncidentRepeatMs = 60'000;
inline constexpr std::size_t kIncidentLogLimit = 1'000;

// "packetLoss", "highLatency", "highJitter".
const char* incident_kind_name(IncidentKind kind);

// True when the log already holds an incident of this target and kind younger than 60 s. The
// walk goes from the newest entry and stops at the first one a minute old or older.
bool has_recent_incident(const std::deque<Incident>& log, std::string_view target_id, IncidentKind kind,
    std::uint64_t now_ms);

// Records at most one incident for a tick's statistics of one target: heavy loss first, then
// heavy jitter, then a latency above the bad limit (only when this tick's probe answered).
void record_incident(std::deque<Incident>& log, const std::string& target_id, const std::string& target_label,
    std::optional<double> latency_ms, double jitter_ms, double loss_pct, const settings::Thresholds& limits,
    std::uint64_t now_ms);

// {"timestampMs", "targetId", "targetLabel", "kind", "detail": {"kind", "value"?}}.
json::Json to_json(const Incident& incident);

// The detail as the CSV shows it: "packet loss 66.7%", "jitter 41.0ms", "latency 512ms",
// "probe timed out (packet lost)".
std::string incident_detail_text(const IncidentDetail& detail);

// The whole log as CSV: the header "timestamp_ms,target,kind,detail", then one line per incident,
// oldest first.
std::string incidents_csv(const std::deque<Incident>& log);

} // namespace vessa::monitor
