// The desktop's EventSink: the tray first, then the event to every window.
#pragma once

#include <memory>

#include "core/events/event_sink.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

inline constexpr const char* kMetricsEvent = "vessa:metrics-update";

// A sink over the running application, which outlives every sink.
std::shared_ptr<events::EventSink> new_event_sink(platform::App& app);

} // namespace vessa::desktop
