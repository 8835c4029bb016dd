// The small commands of the desktop shell, answered on the event loop's thread.
#pragma once

#include "platform/app/framework.hpp"

namespace vessa::desktop {

// Shows, un-minimizes and focuses the window "main".
void show_main_window(platform::App& app);

// Asks the event loop to end the process with exit code 0 once this call has returned.
void quit_app(platform::App& app);

} // namespace vessa::desktop
