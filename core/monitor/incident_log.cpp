#include "core/monitor/incident_log.hpp"

#include <cmath>
#include <cstdio>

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

bool has_recent_incident(const std::deque<Incident>& log, std::string_view target_id, IncidentKind kind,
    std::uint64_t now_ms)
{
    for (auto entry = log.rbegin(); entry != log.rend(); ++entry) {
        const std::uint64_t age = now_ms > entry->timestamp_ms ? now_ms - entry->timestamp_ms : 0;
        if (age >= kIncidentRepeatMs) {
            return false;
        }
        if (entry->target_id == target_id && entry->kind == kind) {
            return true;
        }
    }
    return false;
}

void record_incident(std::deque<Incident>& log, const std::string& target_id, const std::string& target_label,
    std::optional<double> latency_ms, double jitter_ms, double loss_pct, const settings::Thresholds& limits,
    std::uint64_t now_ms)
{
    IncidentKind kind = IncidentKind::packet_loss;
    IncidentDetail detail;
    if (loss_pct > 10.0 * limits.loss_good_pct) {
        kind = IncidentKind::packet_loss;
        detail = {IncidentDetail::Kind::loss_spike, loss_pct};
    } else if (jitter_ms > limits.jitter_good_ms * 8.0 / 3.0) {
        kind = IncidentKind::high_jitter;
        detail = {IncidentDetail::Kind::jitter_spike, jitter_ms};
    } else if (latency_ms && *latency_ms > limits.ping_bad_ms) {
        kind = IncidentKind::high_latency;
        detail = {IncidentDetail::Kind::latency_spike, *latency_ms};
    } else {
        return;
    }
    if (has_recent_incident(log, target_id, kind, now_ms)) {
        return;
    }
    while (log.size() >= kIncidentLogLimit) {
        log.pop_front();
    }
    log.push_back(Incident{now_ms, target_id, target_label, kind, detail});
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
