// Incident: one entry of the incident log, kept in memory in the engine state, and the log itself.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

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

// The log: its entries, oldest first, and the episodes still open, each with the wall-clock time
// its condition was last seen. An episode begins with an entry of a target and kind and lasts while
// that condition holds and for a while after; it keeps a lasting outage down to one entry.
struct IncidentLog {
    std::deque<Incident> entries;
    std::map<std::pair<std::string, IncidentKind>, std::uint64_t> open_episodes;
};

} // namespace vessa::monitor
