// ToolEvent: what a running tool (the manual ping, the traceroute) reports to the page, and the
// "tools:" event each one becomes. The probe and the hop come already written by their own
// records' writers.
#pragma once

#include <string>
#include <variant>

#include "core/common/error.hpp"
#include "core/json/json.hpp"

namespace vessa::events {

struct PingProgress {
    std::string run_id;
    json::Json probe;  // the ManualPingProbe
};

struct PingFinished {
    std::string run_id;
    bool cancelled = false;
};

struct TracerouteProgress {
    std::string run_id;
    json::Json hop;  // the TracerouteHop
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
const char* tool_event_name(const ToolEvent& event);

// {"runId", "probe"} / {"runId", "cancelled"} / {"runId", "hop"} / {"runId", "error"}.
json::Json tool_event_payload(const ToolEvent& event);

} // namespace vessa::events
