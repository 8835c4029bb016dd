// Incident: one entry of the incident log, kept in memory in the engine state.
#pragma once

#include <cstdint>
#include <string>

namespace vessa::monitor {

enum class IncidentKind { packet_loss, high_latency, high_jitter };

// What crossed the limit: a timeout (no value) or a spike with its value (percent for loss,
// milliseconds for jitter and latency).
struct IncidentDetail {
    enum class Kind { timeout, loss_spike, jitter_spike, latency_spike };
    Kind kind = Kind::timeout;
    double value = 0.0;

    friend bool operator==(const IncidentDetail&, const IncidentDetail&) = default;
};

struct Incident {
    std::uint64_t timestamp_ms = 0;
    std::string target_id;
    std::string target_label;
    IncidentKind kind = IncidentKind::packet_loss;
    IncidentDetail detail;

    friend bool operator==(const Incident&, const Incident&) = default;
};

} // namespace vessa::monitor
