// EventSink: the engine's outlet to the desktop side. The monitor hands it each tick's metrics;
// tool runs hand it their progress, errors and ends. The desktop implementation updates the tray
// and broadcasts events to the pages; tests use their own.
#pragma once

#include "core/toolruns/tool_events.hpp"
#include "core/monitor/vessa_metrics.hpp"

namespace vessa::events {

class EventSink {
public:
    virtual ~EventSink() = default;
    // Once per tick, one call at a time. Never fails towards the caller.
    virtual void emit_metrics(const monitor::VessaMetrics& metrics) = 0;
    // From any task. Never fails towards the caller.
    virtual void emit_tool_event(const vessa::ToolEvent& event) = 0;
};

} // namespace vessa::events
