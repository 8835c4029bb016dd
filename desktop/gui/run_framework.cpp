// Chooses the transport: GTK windows when there is a display, browser tabs otherwise.
#include <cstdlib>
#include <string_view>

#include "desktop/app/framework.hpp"
#include "desktop/app/headless/headless.hpp"
#include "desktop/gui/gtk_app.hpp"

namespace vessa::platform {

namespace {

bool has_display()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int run_framework(FrameworkConfig config)
{
    const char* forced = std::getenv("VESSA_HEADLESS");
    if ((forced && std::string_view(forced) == "1") || !has_display()) {
        return run_headless(std::move(config));
    }
    gui::GtkFramework framework(std::move(config));
    return framework.run();
}

} // namespace vessa::platform
