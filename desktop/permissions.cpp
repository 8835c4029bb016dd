#include "desktop/permissions.hpp"

#include <algorithm>
#include <array>

namespace vessa::desktop {

namespace {

constexpr unsigned kAppWindows = main_window | overlay_window | popover_window | widget_window;
constexpr unsigned kEveryWindow = kAppWindows | game_server_ping_window;

// Grants are kept sorted by command so that a check is one binary search.
constexpr auto kAllowList = std::to_array<Grant>({
    {"plugin:app|bundle_type", kAppWindows},
    {"plugin:app|framework_version", kAppWindows},
    {"plugin:app|identifier", kAppWindows},
    {"plugin:app|name", kAppWindows},
    {"plugin:app|register_listener", kAppWindows},
    {"plugin:app|remove_listener", kAppWindows},
    {"plugin:app|supports_multiple_windows", kAppWindows},
    {"plugin:app|version", kAppWindows},
    {"plugin:dialog|message", main_window},
    {"plugin:dialog|open", kAppWindows},
    {"plugin:dialog|save", kAppWindows},
    {"plugin:event|emit", kAppWindows},
    {"plugin:event|emit_to", kAppWindows},
    {"plugin:event|listen", kEveryWindow},
    {"plugin:event|unlisten", kEveryWindow},
    {"plugin:fs|write_text_file", kAppWindows},
    {"plugin:image|from_bytes", kAppWindows},
    {"plugin:image|from_path", kAppWindows},
    {"plugin:image|new", kAppWindows},
    {"plugin:image|rgba", kAppWindows},
    {"plugin:image|size", kAppWindows},
    {"plugin:menu|append", kAppWindows},
    {"plugin:menu|create_default", kAppWindows},
    {"plugin:menu|get", kAppWindows},
    {"plugin:menu|insert", kAppWindows},
    {"plugin:menu|is_checked", kAppWindows},
    {"plugin:menu|is_enabled", kAppWindows},
    {"plugin:menu|items", kAppWindows},
    {"plugin:menu|new", kAppWindows},
    {"plugin:menu|popup", kAppWindows},
    {"plugin:menu|prepend", kAppWindows},
    {"plugin:menu|remove", kAppWindows},
    {"plugin:menu|remove_at", kAppWindows},
    {"plugin:menu|set_accelerator", kAppWindows},
    {"plugin:menu|set_as_app_menu", kAppWindows},
    {"plugin:menu|set_as_help_menu_for_nsapp", kAppWindows},
    {"plugin:menu|set_as_window_menu", kAppWindows},
    {"plugin:menu|set_as_windows_menu_for_nsapp", kAppWindows},
    {"plugin:menu|set_checked", kAppWindows},
    {"plugin:menu|set_enabled", kAppWindows},
    {"plugin:menu|set_icon", kAppWindows},
    {"plugin:menu|set_text", kAppWindows},
    {"plugin:menu|text", kAppWindows},
    {"plugin:opener|open_url", kAppWindows},
    {"plugin:opener|reveal_item_in_dir", kAppWindows},
    {"plugin:path|basename", kAppWindows},
    {"plugin:path|dirname", kAppWindows},
    {"plugin:path|extname", kAppWindows},
    {"plugin:path|is_absolute", kAppWindows},
    {"plugin:path|join", kAppWindows},
    {"plugin:path|normalize", kAppWindows},
    {"plugin:path|resolve", kAppWindows},
    {"plugin:path|resolve_directory", kAppWindows},
    {"plugin:process|restart", kAppWindows},
    {"plugin:resources|close", kAppWindows},
    {"plugin:tray|get_by_id", kAppWindows},
    {"plugin:tray|new", kAppWindows},
    {"plugin:tray|remove_by_id", kAppWindows},
    {"plugin:tray|set_icon", kAppWindows},
    {"plugin:tray|set_icon_as_template", kAppWindows},
    {"plugin:tray|set_icon_with_as_template", kAppWindows},
    {"plugin:tray|set_menu", kAppWindows},
    {"plugin:tray|set_show_menu_on_left_click", kAppWindows},
    {"plugin:tray|set_temp_dir_path", kAppWindows},
    {"plugin:tray|set_title", kAppWindows},
    {"plugin:tray|set_tooltip", kAppWindows},
    {"plugin:tray|set_visible", kAppWindows},
    {"plugin:updater|check", kAppWindows},
    {"plugin:updater|download", kAppWindows},
    {"plugin:updater|download_and_install", kAppWindows},
    {"plugin:updater|install", kAppWindows},
    {"plugin:webview|get_all_webviews", kAppWindows},
    {"plugin:webview|internal_toggle_devtools", kAppWindows},
    {"plugin:webview|webview_position", kAppWindows},
    {"plugin:webview|webview_size", kAppWindows},
    {"plugin:window|activity_name", kAppWindows},
    {"plugin:window|available_monitors", kAppWindows},
    {"plugin:window|current_monitor", kAppWindows},
    {"plugin:window|cursor_position", kAppWindows},
    {"plugin:window|get_all_windows", kAppWindows},
    {"plugin:window|hide", kAppWindows},
    {"plugin:window|inner_position", kAppWindows},
    {"plugin:window|inner_size", kAppWindows},
    {"plugin:window|internal_toggle_maximize", kAppWindows},
    {"plugin:window|is_always_on_top", kAppWindows},
    {"plugin:window|is_closable", kAppWindows},
    {"plugin:window|is_decorated", kAppWindows},
    {"plugin:window|is_enabled", kAppWindows},
    {"plugin:window|is_focused", kAppWindows},
    {"plugin:window|is_fullscreen", kAppWindows},
    {"plugin:window|is_maximizable", kAppWindows},
    {"plugin:window|is_maximized", kAppWindows},
    {"plugin:window|is_minimizable", kAppWindows},
    {"plugin:window|is_minimized", kAppWindows},
    {"plugin:window|is_resizable", kAppWindows},
    {"plugin:window|is_visible", kAppWindows},
    {"plugin:window|monitor_from_point", kAppWindows},
    {"plugin:window|outer_position", kAppWindows},
    {"plugin:window|outer_size", kAppWindows},
    {"plugin:window|primary_monitor", kAppWindows},
    {"plugin:window|scale_factor", kAppWindows},
    {"plugin:window|scene_identifier", kAppWindows},
    {"plugin:window|set_focus", kAppWindows},
    {"plugin:window|set_size", kAppWindows},
    {"plugin:window|show", kAppWindows},
    {"plugin:window|start_dragging", kAppWindows},
    {"plugin:window|theme", kAppWindows},
    {"plugin:window|title", kAppWindows},
});

constexpr bool sorted_and_distinct()
{
    for (std::size_t i = 1; i < kAllowList.size(); ++i) {
        if (!(kAllowList[i - 1].command < kAllowList[i].command)) {
            return false;
        }
    }
    return true;
}
static_assert(sorted_and_distinct(), "the allow-list must stay sorted for its binary search");

unsigned window_bit(std::string_view label)
{
    if (label == "main") return main_window;
    if (label == "overlay") return overlay_window;
    if (label == "popover") return popover_window;
    if (label == "widget") return widget_window;
    if (label == "game-server-ping") return game_server_ping_window;
    return 0;
}

} // namespace

std::span<const Grant> allow_list()
{
    return kAllowList;
}

bool is_framework_command(std::string_view command)
{
    return command.starts_with("plugin:");
}

bool is_allowed(std::string_view command, std::string_view window_label)
{
    const auto found = std::lower_bound(kAllowList.begin(), kAllowList.end(), command,
        [](const Grant& grant, std::string_view name) { return grant.command < name; });
    if (found == kAllowList.end() || found->command != command) {
        return false;
    }
    return (found->windows & window_bit(window_label)) != 0;
}

std::string not_allowed_text(std::string_view command)
{
    std::string text = "Command ";
    text += command;
    text += " not allowed by ACL";
    return text;
}

} // namespace vessa::desktop
