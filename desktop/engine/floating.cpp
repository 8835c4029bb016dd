#include "desktop/engine/floating.hpp"

#include <chrono>
#include <vector>

#include "core/runtime/runtime.hpp"
#include "core/runtime/time_limit.hpp"
#include "desktop/engine/settings.hpp"

namespace vessa::desktop {

namespace {

struct FloatingLook {
    std::string_view label;
    std::string_view title;
    platform::Size size;  // logical pixels
};

FloatingLook look_of(FloatingWindow window)
{
    switch (window) {
    case FloatingWindow::widget:
        return {"widget", "Vessa Widget", {280, 156}};
    case FloatingWindow::overlay:
        return {"overlay", "Vessa Overlay", {150, 56}};
    }
    return {"widget", "Vessa Widget", {280, 156}};
}

std::optional<FloatingWindow> floating_window_named(std::string_view label)
{
    if (label == "widget") {
        return FloatingWindow::widget;
    }
    if (label == "overlay") {
        return FloatingWindow::overlay;
    }
    return std::nullopt;
}

// The far-off spot some platforms report for a minimised window.
constexpr int kOffScreenLimit = -29'999;

std::vector<floating::MonitorArea> monitor_areas(const std::vector<platform::Monitor>& monitors)
{
    std::vector<floating::MonitorArea> areas;
    for (const auto& monitor : monitors) {
        areas.push_back({monitor.position.x, monitor.position.y, monitor.size.width, monitor.size.height,
            monitor.scale_factor > 0 ? monitor.scale_factor : 1.0});
    }
    return areas;
}

// The scale of the monitor that holds `spot`, else of the primary monitor, else 1: the framework
// places new windows in physical pixels.
double scale_at(platform::App& app, const std::vector<floating::MonitorArea>& areas, floating::LogicalPoint spot)
{
    for (const auto& area : areas) {
        const double left = area.left / area.scale_factor;
        const double top = area.top / area.scale_factor;
        if (spot.x >= left && spot.y >= top && spot.x < left + area.width / area.scale_factor &&
            spot.y < top + area.height / area.scale_factor) {
            return area.scale_factor;
        }
    }
    if (auto primary = app.primary_monitor(); primary && primary->scale_factor > 0) {
        return primary->scale_factor;
    }
    return 1.0;
}

void show_existing(platform::Window& window, bool on_top)
{
    window.show();
    window.set_always_on_top(on_top);
}

// Saves the settings with `part` in place of the live one (keeping the stored position), and
// makes them live only once saved. Returns the part as stored.
template <class Part>
boost::asio::awaitable<std::expected<Part, std::string>> store_part(std::shared_ptr<state::EngineState> state,
    Part settings::AppSettings::*member, Part part)
{
    auto serialised = co_await state->settings_change.lock();
    auto copy = co_await state->settings.copy();
    part.x = (copy.*member).x;
    part.y = (copy.*member).y;
    copy.*member = part;
    auto saved = co_await save_settings(copy);
    if (!saved) {
        co_return std::unexpected(std::move(saved.error()));
    }
    co_await state->settings.replace(std::move(copy));
    co_return part;
}

boost::asio::awaitable<std::expected<void, std::string>> change_widget_enabled(
    std::shared_ptr<state::EngineState> state, platform::App& app, std::function<bool(bool)> next)
{
    auto changed = co_await change_settings(state, [&next](settings::AppSettings& live) {
        live.widget.enabled = next(live.widget.enabled);
    });
    if (!changed.saved) {
        co_return changed.saved;
    }
    co_return apply_widget_settings(app, changed.settings.widget);
}

boost::asio::awaitable<void> toggle_widget(std::shared_ptr<state::EngineState> state, platform::App& app)
{
    // Flipped under the writer's lock, so two quick toggles give on-off and not on-on.
    (void)co_await change_widget_enabled(state, app, [](bool enabled) { return !enabled; });
}

boost::asio::awaitable<void> toggle_overlay(std::shared_ptr<state::EngineState> state, platform::App& app)
{
    auto changed = co_await change_settings(state, [](settings::AppSettings& live) {
        live.overlay.enabled = !live.overlay.enabled;
    });
    if (changed.saved) {
        (void)apply_overlay_settings(app, changed.settings.overlay);
    }
}

} // namespace

std::string_view floating_label(FloatingWindow window)
{
    return look_of(window).label;
}

std::atomic<std::uint64_t>& window_move_counter(FloatingWindow window)
{
    static std::atomic<std::uint64_t> widget_moves{0};
    static std::atomic<std::uint64_t> overlay_moves{0};
    return window == FloatingWindow::widget ? widget_moves : overlay_moves;
}

std::expected<void, std::string> show_floating_window(platform::App& app, FloatingWindow window, bool enabled,
    bool on_top, std::optional<double> x, std::optional<double> y)
{
    const FloatingLook look = look_of(window);
    if (auto existing = app.window(look.label)) {
        if (enabled) {
            show_existing(*existing, on_top);
        } else {
            existing->hide();
        }
        return {};
    }
    if (!enabled) {
        return {};
    }
    const auto areas = x && y ? monitor_areas(app.monitors()) : std::vector<floating::MonitorArea>{};
    const auto spot = floating::floating_window_position(areas, x, y,
        {static_cast<double>(look.size.width), static_cast<double>(look.size.height)});
    const double scale = scale_at(app, areas, spot);

    platform::WindowConfig config;
    config.label = std::string(look.label);
    config.title = std::string(look.title);
    config.path = "/index.html";
    config.size = look.size;
    config.position = platform::Position{static_cast<int>(spot.x * scale), static_cast<int>(spot.y * scale)};
    config.visible = true;
    config.decorations = false;
    config.transparent = true;
    config.always_on_top = on_top;
    config.resizable = false;
    // Small helpers over other programs: no taskbar button, and opening one does not take the
    // keyboard away from the program in front.
    config.skip_taskbar = true;
    config.focus = false;
    auto created = app.create_window(config);
    if (!created) {
        // Another task created it meanwhile: show that one.
        if (auto existing = app.window(look.label)) {
            show_existing(*existing, on_top);
            return {};
        }
        return std::unexpected(std::move(created.error()));
    }
    return {};
}

std::expected<void, std::string> apply_widget_settings(platform::App& app, const settings::WidgetSettings& widget)
{
    auto shown = show_floating_window(app, FloatingWindow::widget, widget.enabled, widget.pinned, widget.x, widget.y);
    if (!shown) {
        return shown;
    }
    app.emit("widget:settings-changed", widget.to_json());
    return {};
}

std::expected<void, std::string> apply_overlay_settings(platform::App& app, const settings::OverlaySettings& overlay)
{
    auto shown = show_floating_window(app, FloatingWindow::overlay, overlay.enabled, true, overlay.x, overlay.y);
    if (!shown) {
        return shown;
    }
    app.emit("overlay:settings-changed", overlay.to_json());
    return {};
}

boost::asio::awaitable<std::expected<void, std::string>> set_widget_enabled(std::shared_ptr<state::EngineState> state,
    platform::App& app, bool enabled)
{
    auto result = co_await change_widget_enabled(std::move(state), app, [enabled](bool) { return enabled; });
    co_return result;
}

boost::asio::awaitable<std::expected<void, std::string>> enter_widget_mode(std::shared_ptr<state::EngineState> state,
    platform::App& app)
{
    auto enabled = co_await set_widget_enabled(std::move(state), app, true);
    if (!enabled) {
        co_return enabled;
    }
    if (auto main = app.window("main")) {
        main->hide();
    }
    co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<void, std::string>> update_widget_settings(std::shared_ptr<state::EngineState> state,
    platform::App& app, settings::WidgetSettings widget)
{
    auto stored = co_await store_part(std::move(state), &settings::AppSettings::widget,
        std::move(widget));
    if (!stored) {
        co_return std::unexpected(std::move(stored.error()));
    }
    co_return apply_widget_settings(app, *stored);
}

boost::asio::awaitable<std::expected<void, std::string>> update_overlay_settings(std::shared_ptr<state::EngineState> state,
    platform::App& app, settings::OverlaySettings overlay)
{
    auto stored = co_await store_part(std::move(state), &settings::AppSettings::overlay,
        std::move(overlay));
    if (!stored) {
        co_return std::unexpected(std::move(stored.error()));
    }
    co_return apply_overlay_settings(app, *stored);
}

void toggle_floating_window(platform::App& app, std::shared_ptr<state::EngineState> state,
    const boost::asio::any_io_executor& runtime, FloatingWindow window)
{
    if (!state) {
        return;
    }
    if (window == FloatingWindow::widget) {
        spawn_detached(runtime, toggle_widget(std::move(state), app), "tray widget toggle");
    } else {
        spawn_detached(runtime, toggle_overlay(std::move(state), app), "tray overlay toggle");
    }
}

boost::asio::awaitable<void> save_window_position(std::shared_ptr<state::EngineState> state, FloatingWindow window,
    std::uint64_t sequence, floating::LogicalPoint position)
{
    co_await sleep_for(std::chrono::milliseconds(kPositionSaveDelayMs));
    if (window_move_counter(window).load() != sequence) {
        co_return;
    }
    // A failed save is dropped: the next move or settings change writes the position again.
    (void)co_await change_settings(std::move(state), [window, position](settings::AppSettings& live) {
        if (window == FloatingWindow::widget) {
            live.widget.x = position.x;
            live.widget.y = position.y;
        } else {
            live.overlay.x = position.x;
            live.overlay.y = position.y;
        }
    });
}

void on_window_event(platform::Window& window, const platform::WindowEvent& event,
    std::shared_ptr<state::EngineState> state, const boost::asio::any_io_executor& runtime)
{
    if (event.kind == platform::WindowEventKind::close_requested) {
        window.hide();
        return;
    }
    if (event.kind != platform::WindowEventKind::moved || !state) {
        return;
    }
    const auto floating = floating_window_named(window.label());
    if (!floating) {
        return;
    }
    if (event.position.x < kOffScreenLimit || event.position.y < kOffScreenLimit) {
        return;
    }
    double scale = window.scale_factor();
    if (!(scale > 0)) {
        scale = 1.0;
    }
    const floating::LogicalPoint position{event.position.x / scale, event.position.y / scale};
    const std::uint64_t sequence = window_move_counter(*floating).fetch_add(1) + 1;
    spawn_detached(runtime, save_window_position(std::move(state), *floating, sequence, position),
        "save window position");
}

} // namespace vessa::desktop
