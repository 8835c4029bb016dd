// Bringing the main window forward, for setup, a second start and the page.
#pragma once

#include "desktop/app/framework.hpp"

namespace vessa::desktop {

inline constexpr const char* kMainWindow = "main";

// Shows, un-minimizes and focuses the window "main", each step tried even when an earlier one
// failed; nothing happens when the window does not exist.
void reveal_main_window(platform::App& app);

} // namespace vessa::desktop
