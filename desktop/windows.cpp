#include "desktop/windows.hpp"

#include <exception>

namespace vessa::desktop {

namespace {

template <class Step>
void attempt(Step step)
{
    try {
        step();
    } catch (const std::exception&) {
        // A window operation that fails leaves the window as it was; the next step still runs.
    }
}

} // namespace

void reveal_main_window(platform::App& app)
{
    const auto window = app.window(kMainWindow);
    if (!window) {
        return;
    }
    attempt([&] { window->show(); });
    attempt([&] { window->unminimize(); });
    attempt([&] { window->set_focus(); });
}

} // namespace vessa::desktop
