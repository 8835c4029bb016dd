// The one-time setup the event loop runs when it is ready, before any page call or window event
// is handled: the data folder, the databases, the engine state, the tray, the first window mode
// and the two background tasks.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/runtime.hpp"
#include "desktop/managed_state.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

struct SetupInputs {
    std::string_view identifier;         // names the data folder
    std::string_view version;            // the tray's version item
    std::vector<std::string> arguments;  // the process's own command line
    Runtime* runtime = nullptr;          // setup blocks on it while the engine state loads
    bool with_tray = true;               // tests without a session bus leave the tray out
    bool with_monitor = true;            // tests of setup alone leave the monitor loop out
    bool with_promo_refresh = true;      // tests of setup alone leave the promotion refresh out
};

// The program's folder for settings.json, the databases and its other files: the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config) joined with the identifier.
std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier);

// Runs the steps in order; the first failing step ends setup with its text, and nothing after it
// runs. Registers the managed values in `managed`.
std::expected<void, std::string> setup_app(platform::App& app, const SetupInputs& inputs, ManagedState& managed);

} // namespace vessa::desktop
