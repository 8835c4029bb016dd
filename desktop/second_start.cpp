#include "desktop/second_start.hpp"

#include "desktop/startup_arguments.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/windows.hpp"

namespace vessa::desktop {

namespace {

boost::asio::awaitable<void> turn_widget_on(std::shared_ptr<state::EngineState> engine)
{
    if (!engine) {
        co_return;
    }
    // The floating widget window is not built yet; once it is, this turns it on, saves the
    // settings and shows it, dropping a failure text. Until then a "--mini" start changes nothing.
    co_return;
}

} // namespace

void on_second_instance(platform::App& app, const std::vector<std::string>& arguments,
    std::shared_ptr<state::EngineState> engine, const boost::asio::any_io_executor& runtime)
{
    if (has_mini_flag(arguments)) {
        spawn_detached(runtime, turn_widget_on(std::move(engine)), "second start with --mini");
        return;
    }
    reveal_main_window(app);
}

} // namespace vessa::desktop
