// A tray icon with a menu, shown by the desktop's notification area. On Linux desktops it is a
// StatusNotifierItem on the session bus with its menu exported as com.canonical.dbusmenu; the
// notification area (the tray host) finds it through org.kde.StatusNotifierWatcher.
//
// Threads: `create_tray_icon` binds the icon to the calling thread's default main context (the
// main thread's, where the desktop framework runs its event loop). The handlers run there. The
// setters may be called from any thread; they carry the change to that context. The icon must be
// destroyed on that thread.
//
// No tray host is not an error: the icon waits on the bus and appears as soon as a host starts,
// and says so once through `on_unavailable`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::platform {

// 8-bit RGBA pixels, row by row from the top.
struct TrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

struct TrayMenuItem {
    std::string id;  // reported to `on_menu`; empty for a separator
    std::string text;
    bool enabled = true;
    bool separator = false;
};

// What the user did to the icon itself. The host turns a left click into `primary_click`, a
// middle click into `secondary_click`; the menu opens without the application's help.
enum class TrayIconEvent { primary_click, secondary_click, context_menu, scroll };

struct TrayIconConfig {
    std::string id;
    std::string title;
    TrayImage image;
    std::string tooltip;
    std::vector<TrayMenuItem> menu;
    std::function<void(const std::string& item_id)> on_menu;
    std::function<void(TrayIconEvent)> on_icon_event;
    // Told once when there is no tray host (or no session bus); standard error when empty.
    std::function<void(std::string_view message)> on_unavailable;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual const std::string& id() const = 0;
    virtual void set_tooltip(std::string text) = 0;
    virtual void set_image(TrayImage image) = 0;
    // Relabels the menu item `item_id`; unknown ids are ignored.
    virtual void set_menu_text(std::string_view item_id, std::string text) = 0;
    // The bus name the icon is published under; empty without a session bus.
    virtual std::string bus_name() const = 0;
};

std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray_icon(TrayIconConfig config);

} // namespace vessa::platform
