#include "desktop/shell_commands.hpp"

#include "core/longrun/running_test.hpp"
#include "desktop/windows.hpp"

namespace vessa::desktop {

std::string get_ping_mode(std::shared_ptr<state::EngineState> state)
{
    return std::string(state::ping_mode(*state));
}

std::optional<std::int64_t> longrun_running(std::shared_ptr<state::EngineState> state)
{
    return longrun::current_longrun_session(*state);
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
