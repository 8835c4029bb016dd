#include "core/monitor/incident_log.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/common/csv.hpp"

namespace vessa::monitor {
namespace {

const char* detail_kind_name(IncidentDetail::Kind kind)
{
    switch (kind) {
    case IncidentDetail::Kind::timeout: return "timeout";
    case IncidentDetail::Kind::loss_spike: return "lossSpike";
    case IncidentDetail::Kind::jitter_spike: return "jitterSpike";
    case IncidentDetail::Kind::latency_spike: return "latencySpike";
    }
    return "timeout";
}

const char* csv_kind_name(IncidentKind kind)
{
    switch (kind) {
    case IncidentKind::packet_loss: return "PacketLoss";
    case IncidentKind::high_latency: return "HighLatency";
    case IncidentKind::high_jitter: return "HighJitter";
    }
    return "PacketLoss";
}

// Rounded halves away from zero, so 512.5 ms reads "513", as a person rounding would write it
// (the standard formatter rounds a tie to even).
std::string fixed(double value, int decimals)
{
    const double scale = decimals == 0 ? 1.0 : 10.0;
    const double rounded = std::round(value * scale) / scale;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
    return text;
}

struct IncidentSpike {
    IncidentKind kind;
    IncidentDetail detail;
};

// The limits a tick's statistics cross, the one that makes the entry first.
std::vector<IncidentSpike> incident_spikes_of(std::optional<double> latency_ms, double jitter_ms, double loss_pct,
    const settings::Thresholds& limits)
{
    std::vector<IncidentSpike> spikes;
    if (loss_pct > 10.0 * limits.loss_good_pct) {
        spikes.push_back({IncidentKind::packet_loss, {IncidentDetail::Kind::loss_spike, loss_pct}});
    }
    if (jitter_ms > limits.jitter_good_ms * 8.0 / 3.0) {
        spikes.push_back({IncidentKind::high_jitter, {IncidentDetail::Kind::jitter_spike, jitter_ms}});
    }
    // A lost probe has no latency to judge.
    if (latency_ms && *latency_ms > limits.ping_bad_ms) {
        spikes.push_back({IncidentKind::high_latency, {IncidentDetail::Kind::latency_spike, *latency_ms}});
    }
    return spikes;
}

// A time stamped after `now_ms` (the wall clock was set back) counts as age 0.
std::uint64_t incident_age_ms(std::uint64_t stamp_ms, std::uint64_t now_ms)
{
    return now_ms > stamp_ms ? now_ms - stamp_ms : 0;
}

// Drops the oldest entry of the target with the most entries; among targets with equally many,
// the oldest entry of any of them.
void drop_from_busiest_target(std::deque<Incident>& entries)
{
    std::unordered_map<std::string_view, std::size_t> counts;
    std::size_t most = 0;
    for (const Incident& entry : entries) {
        most = std::max(most, ++counts[entry.target_id]);
    }
    const auto victim = std::ranges::find_if(entries, [&](const Incident& entry) {
        return counts[entry.target_id] == most;
    });
    if (victim != entries.end()) {
        entries.erase(victim);
    }
}

} // namespace

const char* incident_kind_name(IncidentKind kind)
{
    switch (kind) {
    case IncidentKind::packet_loss: return "packetLoss";
    case IncidentKind::high_latency: return "highLatency";
    case IncidentKind::high_jitter: return "highJitter";
    }
    return "packetLoss";
}

void record_incident(IncidentLog& log, const std::string& target_id, const std::string& target_label,
    std::optional<double> latency_ms, double jitter_ms, double loss_pct, const settings::Thresholds& limits,
    std::uint64_t now_ms)
{
    const auto spikes = incident_spikes_of(latency_ms, jitter_ms, loss_pct, limits);
    std::erase_if(log.open_episodes, [&](const auto& episode) {
        return incident_age_ms(episode.second, now_ms) >= kIncidentRepeatMs;
    });
    // Every condition of this target that holds keeps its episode open, the chosen one or not:
    // heavy jitter under heavy loss has not gone away just because the loss is the entry.
    for (const IncidentSpike& spike : spikes) {
        const auto open = log.open_episodes.find({target_id, spike.kind});
        if (open != log.open_episodes.end()) {
            open->second = now_ms;
        }
    }
    if (spikes.empty() || log.open_episodes.contains({target_id, spikes.front().kind})) {
        return;
    }
    const IncidentSpike& chosen = spikes.front();
    while (log.entries.size() >= kIncidentLogLimit) {
        drop_from_busiest_target(log.entries);
    }
    log.entries.push_back(Incident{now_ms, target_id, target_label, chosen.kind, chosen.detail});
    log.open_episodes[{target_id, chosen.kind}] = now_ms;
}

void clear_incident_log(IncidentLog& log)
{
    log.entries.clear();
    log.open_episodes.clear();
}

json::Json to_json(const Incident& incident)
{
    json::Json object = json::Json::object();
    object["timestampMs"] = incident.timestamp_ms;
    object["targetId"] = incident.target_id;
    object["targetLabel"] = incident.target_label;
    object["kind"] = incident_kind_name(incident.kind);
    json::Json detail = json::Json::object();
    detail["kind"] = detail_kind_name(incident.detail.kind);
    if (incident.detail.kind != IncidentDetail::Kind::timeout) {
        detail["value"] = incident.detail.value;
    }
    object["detail"] = std::move(detail);
    return object;
}

std::string incident_detail_text(const IncidentDetail& detail)
{
    switch (detail.kind) {
    case IncidentDetail::Kind::timeout: return "probe timed out (packet lost)";
    case IncidentDetail::Kind::loss_spike: return "packet loss " + fixed(detail.value, 1) + "%";
    case IncidentDetail::Kind::jitter_spike: return "jitter " + fixed(detail.value, 1) + "ms";
    case IncidentDetail::Kind::latency_spike: return "latency " + fixed(detail.value, 0) + "ms";
    }
    return {};
}

std::string incidents_csv(const std::deque<Incident>& log)
{
    std::string text = "timestamp_ms,target,kind,detail\n";
    for (const Incident& incident : log) {
        text += std::to_string(incident.timestamp_ms);
        text += ',';
        // A label is the user's own text: quoted when a comma, quote or line break would leave its
        // cell, and kept from starting a spreadsheet formula.
        text += csv_field(incident.target_label);
        text += ',';
        text += csv_kind_name(incident.kind);
        // The detail is always quoted, as the export has always written it; it never holds a
        // double quote, and one would become an apostrophe.
        text += ",\"";
        for (const char c : incident_detail_text(incident.detail)) {
            text += c == '"' ? '\'' : c;
        }
        text += "\"\n";
    }
    return text;
}

} // namespace vessa::monitor
