#include "desktop/engine/event_sink.hpp"

#include <exception>
#include <string_view>

#include "desktop/engine/tray.hpp"

namespace vessa::desktop {
namespace {

class DesktopEventSink final : public events::EventSink {
public:
    explicit DesktopEventSink(platform::App& app) : app_(&app) {}

    void emit_metrics(const monitor::VessaMetrics& metrics) override
    {
        // The tray first, so a page reacting to the event never shows newer numbers than the tray.
        refresh_tray(metrics);
        emit(kMetricsEvent, [&] { return monitor::to_json(metrics); });
    }

    void emit_tool_event(const ToolEvent& event) override
    {
        emit(tool_event_name(event), [&] { return tool_event_payload(event); });
    }

private:
    // A failure to write or send is dropped: the next tick or probe sends again.
    template <class Write>
    void emit(std::string_view name, Write&& write)
    {
        try {
            app_->emit(name, write());
        } catch (const std::exception&) {
        }
    }

    platform::App* app_;
};

} // namespace

std::shared_ptr<events::EventSink> new_event_sink(platform::App& app)
{
    return std::make_shared<DesktopEventSink>(app);
}

} // namespace vessa::desktop
