// What tool runs tell the page: the five "tools:" events with their payloads, one manual-ping
// probe, and the handle a start command answers with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/common/error.hpp"
#include "core/json/json.hpp"
#include "core/ping/echo_records.hpp"

namespace vessa {

// One probe of a manual ping. `latencyMs` is always written (null when no answer); the other
// optional keys only when present.
struct ManualPingProbe {
    std::uint32_t sequence = 0;
    std::uint64_t timestamp_ms = 0;
    std::optional<double> latency_ms;
    std::optional<std::uint8_t> ttl;
    std::optional<std::uint32_t> bytes;
    std::optional<std::string> from;
    // "timeout", "unreachable", "ttl_expired", "too_big" or "send_failed".
    std::optional<std::string> error;
    std::optional<std::uint32_t> mtu;
    // "icmp" or "tcp".
    std::optional<std::string> method;

    json::Json to_json() const;

    friend bool operator==(const ManualPingProbe&, const ManualPingProbe&) = default;
};

// The answer of the two start commands: {runId, resolvedIp}.
struct ToolRunHandle {
    std::string run_id;
    std::string resolved_ip;

    json::Json to_json() const;
};

struct PingProgress {
    std::string run_id;
    ManualPingProbe probe;
};
struct PingFinished {
    std::string run_id;
    bool cancelled = false;
};
struct TracerouteProgress {
    std::string run_id;
    TracerouteHop hop;
};
struct TracerouteError {
    std::string run_id;
    VessaError error;
};
struct TracerouteFinished {
    std::string run_id;
    bool cancelled = false;
};

using ToolEvent = std::variant<PingProgress, PingFinished, TracerouteProgress, TracerouteError, TracerouteFinished>;

// "tools:ping-progress", "tools:ping-finished", "tools:traceroute-progress",
// "tools:traceroute-error", "tools:traceroute-finished".
std::string_view tool_event_name(const ToolEvent& event);

// The event's payload: {runId, probe}, {runId, hop}, {runId, error} or {runId, cancelled}.
json::Json tool_event_payload(const ToolEvent& event);

} // namespace vessa
