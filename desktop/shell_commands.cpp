#include "desktop/shell_commands.hpp"

#include "desktop/windows.hpp"

namespace vessa::desktop {

std::string get_ping_mode(std::shared_ptr<state::EngineState> state)
{
    return std::string(state::ping_mode(*state));
}

void show_main_window(platform::App& app)
{
    reveal_main_window(app);
}

void quit_app(platform::App& app)
{
    app.exit(0);
}

} // namespace vessa::desktop
