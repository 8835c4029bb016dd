// The tray icon's menu as com.canonical.dbusmenu: a root item (id 0) whose children are the menu
// items in order (ids 1, 2, ...). The tray host reads the layout and sends "clicked" events back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "desktop/gui/tray/tray_icon.hpp"

namespace vessa::platform::tray_bus {

inline constexpr const char* kMenuPath = "/MenuBar";
inline constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

class DbusMenu {
public:
    explicit DbusMenu(std::vector<TrayMenuItem> items);

    static GDBusInterfaceInfo* interface_info();

    // Answers one method call of the menu interface; `on_clicked` gets the item id of a click on
    // an enabled item.
    void method_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
        const std::function<void(const std::string&)>& on_clicked) const;
    // A new reference to the value of a property of the menu object, or nullptr.
    GVariant* property(const char* name) const;

    // Relabels an item; returns its bus id, or 0 when no item has `item_id`.
    int set_text(std::string_view item_id, std::string text);
    // Tells the host that item `bus_id` changed.
    void announce_change(GDBusConnection* connection, int bus_id) const;

private:
    const TrayMenuItem* item(int bus_id) const;
    GVariant* item_properties(int bus_id, GVariant* wanted) const;
    GVariant* layout(int bus_id, int depth, GVariant* wanted) const;

    std::vector<TrayMenuItem> items_;
    std::uint32_t revision_ = 1;
};

} // namespace vessa::platform::tray_bus
