#include "desktop/second_start.hpp"

#include "desktop/startup_arguments.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/engine/floating.hpp"
#include "desktop/windows.hpp"

namespace vessa::desktop {

namespace {

boost::asio::awaitable<void> turn_widget_on(std::shared_ptr<state::EngineState> engine, platform::App& app)
{
    if (!engine) {
        co_return;
    }
    // A failure reaches nobody: the second start has already ended.
    (void)co_await set_widget_enabled(std::move(engine), app, true);
}

} // namespace

void on_second_instance(platform::App& app, const std::vector<std::string>& arguments,
    std::shared_ptr<state::EngineState> engine, const boost::asio::any_io_executor& runtime)
{
    if (has_mini_flag(arguments)) {
        spawn_detached(runtime, turn_widget_on(std::move(engine), app), "second start with --mini");
        return;
    }
    reveal_main_window(app);
}

} // namespace vessa::desktop
