#include "desktop/shell_commands.hpp"

#include "desktop/windows.hpp"

namespace vessa::desktop {

void show_main_window(platform::App& app)
{
    reveal_main_window(app);
}

void quit_app(platform::App& app)
{
    app.exit(0);
}

} // namespace vessa::desktop
