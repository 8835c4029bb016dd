// The game-server ping window: the page's game-server view in a window of its own.
#pragma once

#include <expected>
#include <string>

#include "desktop/app/framework.hpp"

namespace vessa::desktop {

inline constexpr const char* kGameServerPingWindow = "game-server-ping";

// open_game_server_ping_window: shows and focuses the window when it exists, else creates it.
std::expected<void, std::string> open_game_server_ping_window(platform::App& app);

} // namespace vessa::desktop
