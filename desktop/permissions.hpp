// Which framework facilities ("plugin:<plugin>|<command>") the page of each window may call.
// The application's own commands carry no permission entry: every window may call them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vessa::desktop {

// The window labels a grant can name.
enum WindowSet : unsigned {
    main_window = 1U << 0U,
    overlay_window = 1U << 1U,
    popover_window = 1U << 2U,
    widget_window = 1U << 3U,
    game_server_ping_window = 1U << 4U,
};

struct Grant {
    std::string_view command;  // "plugin:window|hide"
    unsigned windows;          // WindowSet bits
};

// The allow-list, sorted by command name.
std::span<const Grant> allow_list();

// True for names that are checked against the allow-list.
bool is_framework_command(std::string_view command);

bool is_allowed(std::string_view command, std::string_view window_label);

// "Command plugin:process|exit not allowed by ACL"
std::string not_allowed_text(std::string_view command);

} // namespace vessa::desktop
