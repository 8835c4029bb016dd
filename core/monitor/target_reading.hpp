// TargetReading: the latest reading of one monitored target, as the monitor tick leaves it in
// the engine state and sends it in the metrics.
#pragma once

#include <optional>
#include <string>

#include "core/json/json.hpp"

namespace vessa::monitor {

enum class TargetStatus { online, degraded, down };

struct TargetReading {
    std::string id;
    std::string label;
    std::string ip;
    std::optional<double> latency_ms;  // none when there was no answer
    double jitter_ms = 0.0;
    double packet_loss_pct = 0.0;
    TargetStatus status = TargetStatus::down;
    bool unmeasurable = false;

    friend bool operator==(const TargetReading&, const TargetReading&) = default;
};

// "online", "degraded", "down".
const char* target_status_name(TargetStatus status);

// {"id", "label", "ip", "latencyMs", "jitterMs", "packetLossPct", "status", "unmeasurable"}:
// latencyMs is null without an answer; unmeasurable is written, as true, only when set.
json::Json to_json(const TargetReading& reading);

} // namespace vessa::monitor
