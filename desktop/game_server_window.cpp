#include "desktop/game_server_window.hpp"

namespace vessa::desktop {

std::expected<void, std::string> open_game_server_ping_window(platform::App& app)
{
    if (auto existing = app.window(kGameServerPingWindow)) {
        existing->show();
        existing->set_focus();
        return {};
    }
    platform::WindowConfig config;
    config.label = kGameServerPingWindow;
    config.title = "Game Server Ping - Vessa";
    config.path = "/index.html";
    config.size = {480, 720};
    config.min_size = platform::Size{360, 480};
    config.resizable = true;
    config.decorations = true;
    auto created = app.create_window(config);
    if (!created) {
        // Another call created it meanwhile: bring that one forward.
        if (auto existing = app.window(kGameServerPingWindow)) {
            existing->show();
            existing->set_focus();
            return {};
        }
        return std::unexpected(std::move(created.error()));
    }
    return {};
}

} // namespace vessa::desktop
