// The two floating windows, "widget" and "overlay": small frameless windows over other programs
// that load the same page as the main window. Their settings say whether each is shown, where it
// stands and whether the widget stays on top; this module creates, shows and hides them from
// those settings, tells the pages of every applied change, serves the commands and tray toggles
// that change them, and remembers where the user dragged them.
//
// Window operations asked from tasks are carried to the main thread by the framework. Settings
// changes go through the serialised settings writer, so a position save, a toggle and a settings
// command in quick succession never overwrite one another.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/floating/placement.hpp"
#include "core/settings/app_settings.hpp"
#include "core/state/engine_state.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

enum class FloatingWindow { widget, overlay };

// "widget" or "overlay".
std::string_view floating_label(FloatingWindow window);

// Counts the moves of each floating window for the life of the process; only ever incremented.
std::atomic<std::uint64_t>& window_move_counter(FloatingWindow window);

// Moves closer together than this are saved once, with the last position.
inline constexpr int kPositionSaveDelayMs = 500;

// Shows (creating it on first use, at its saved spot when that is on a monitor) or hides the
// window. An existing window is never moved. Failure: the framework's text.
std::expected<void, std::string> show_floating_window(platform::App& app, FloatingWindow window, bool enabled,
    bool on_top, std::optional<double> x, std::optional<double> y);

// Shows or hides the window as the settings say, then sends "widget:settings-changed" /
// "overlay:settings-changed" with them to every page. Nothing is sent when the window fails.
std::expected<void, std::string> apply_widget_settings(platform::App& app, const settings::WidgetSettings& widget);
std::expected<void, std::string> apply_overlay_settings(platform::App& app, const settings::OverlaySettings& overlay);

// Turns the widget on or off in the live settings, saves them, then applies the widget part. A
// failed save keeps the live change and leaves the window alone.
boost::asio::awaitable<std::expected<void, std::string>> set_widget_enabled(std::shared_ptr<state::EngineState> state,
    platform::App& app, bool enabled);

// Command enter_widget_mode: the widget on, then the main window hidden.
boost::asio::awaitable<std::expected<void, std::string>> enter_widget_mode(std::shared_ptr<state::EngineState> state,
    platform::App& app);

// Commands update_widget_settings / update_overlay_settings: the part as sent but with the stored
// position (the page never moves the window), saved first, then made live and applied. A failed
// save changes nothing.
boost::asio::awaitable<std::expected<void, std::string>> update_widget_settings(std::shared_ptr<state::EngineState> state,
    platform::App& app, settings::WidgetSettings widget);
boost::asio::awaitable<std::expected<void, std::string>> update_overlay_settings(std::shared_ptr<state::EngineState> state,
    platform::App& app, settings::OverlaySettings overlay);

// The tray's widget and overlay items: flips the window on or off in a task and returns at once;
// the outcome is dropped.
void toggle_floating_window(platform::App& app, std::shared_ptr<state::EngineState> state,
    const boost::asio::any_io_executor& runtime, FloatingWindow window);

// Waits, then saves the position unless a later move came meanwhile (its counter moved on). A
// failed save is dropped; the window is not re-applied and nothing is sent.
boost::asio::awaitable<void> save_window_position(std::shared_ptr<state::EngineState> state, FloatingWindow window,
    std::uint64_t sequence, floating::LogicalPoint position);

// The window-event handler of every window: a close request hides the window (the framework
// cancels the close), a move of a floating window starts its position save. Moves before the
// engine state exists (`state` null) are not recorded.
void on_window_event(platform::Window& window, const platform::WindowEvent& event,
    std::shared_ptr<state::EngineState> state, const boost::asio::any_io_executor& runtime);

} // namespace vessa::desktop
