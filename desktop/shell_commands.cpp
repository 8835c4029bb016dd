#include "desktop/shell_commands.hpp"

#include "core/longrun/running_test.hpp"
#include "core/runtime/blocking.hpp"
#include "desktop/engine/elevation.hpp"
#include "desktop/windows.hpp"

namespace vessa::desktop {

boost::asio::awaitable<std::string> get_ping_mode(std::shared_ptr<state::EngineState> state)
{
    std::string mode(state::ping_mode(*state));
    if (mode != "tcp-fallback") {
        co_return mode;
    }
    const bool turned_off = co_await run_blocking(&own_grant_turned_off);
    co_return turned_off ? "tcp-fallback-opted-out" : mode;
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
