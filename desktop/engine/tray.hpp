// The application's tray icon: built once at setup, its tooltip and picture refreshed on every
// monitor tick, its texts replaced by the page in the interface's language, and its menu and left
// click wired to the windows.
//
// The texts, the menu items and the last drawn score are process-wide, as the tray is: the
// command `set_tray_texts` reaches them without the application handle.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/monitor/vessa_metrics.hpp"
#include "core/tray/tray_texts.hpp"
#include "desktop/app/framework.hpp"
#include "desktop/gui/tray/tray_icon.hpp"

namespace vessa::desktop {

inline constexpr std::string_view kTrayId = "vessa-tray";

// What the four menu items do. `tray_actions_for` fills in the ones the tray does itself.
struct TrayActions {
    std::function<void()> toggle_main_window;
    std::function<void()> toggle_widget;
    std::function<void()> toggle_overlay;
    std::function<void()> quit;
};

// Show / hide the main window and quit through `app`; the widget and overlay toggles as given.
TrayActions tray_actions_for(platform::App& app, std::function<void()> toggle_widget,
    std::function<void()> toggle_overlay);

struct TrayBuild {
    std::string version;           // shown as "Vessa {version}"
    platform::TrayImage picture;   // the application's window icon, until the first tick
    TrayActions actions;
    // Where "no tray is available" goes; standard error when empty.
    std::function<void(std::string_view)> on_unavailable;
};

// Builds the menu and the icon; on the main thread, once, from setup.
std::expected<void, std::string> build_tray(TrayBuild build);

// Drops the icon (at exit, and between tests); on the main thread.
void release_tray();

// The stored texts, or the defaults before the page sent any.
tray::TrayTexts current_tray_texts();

std::shared_ptr<platform::TrayIcon> find_tray_icon();

// Tooltip from the active target's latency and the score; the picture only when the score or its
// level changed since the last drawing. From any thread.
void refresh_tray(const monitor::VessaMetrics& metrics);

// Command set_tray_texts: relabels the menu at once; the tooltip follows on the next tick.
std::nullptr_t set_tray_texts(tray::TrayTexts texts);

void on_tray_menu(const TrayActions& actions, std::string_view item_id);
void on_tray_icon_event(const TrayActions& actions, platform::TrayIconEvent event);

// Hides "main" when it is visible, else shows and focuses it; nothing without the window.
void toggle_main_window(platform::App& app);

} // namespace vessa::desktop
