#include "desktop/setup.hpp"

#include <cstdlib>
#include <system_error>

#include "desktop/startup_arguments.hpp"
#include "desktop/windows.hpp"

namespace vessa::desktop {

namespace {

const char* lookup(EnvironmentLookup environment, const char* name)
{
    return environment != nullptr ? environment(name) : std::getenv(name);
}

std::expected<std::filesystem::path, std::string> create_app_data_dir(std::string_view identifier,
    EnvironmentLookup environment)
{
    auto folder = app_data_dir(identifier, environment);
    if (!folder) {
        return std::unexpected("couldn't resolve app data directory: " + folder.error());
    }
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) {
        return std::unexpected("couldn't create app data directory: " + error.message());
    }
    return folder;
}

// Decides whether the program starts as the widget, applies the floating windows' settings and
// shows the main window unless it does.
std::expected<void, std::string> choose_window_mode(platform::App& app, const SetupInputs& inputs)
{
    // `launchAsWidget` of the widget settings also starts widget mode; the settings are not
    // loaded yet, so only the command line decides. Turning the widget on in the held settings
    // and showing the overlay and widget windows come with the floating windows.
    const bool widget_mode = has_mini_flag(inputs.arguments);
    if (!widget_mode) {
        reveal_main_window(app);
    }
    return {};
}

} // namespace

std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier, EnvironmentLookup environment)
{
    // The per-user folder that roams with the user's settings: the XDG configuration folder.
    const char* config_home = lookup(environment, "XDG_CONFIG_HOME");
    if (config_home != nullptr && std::filesystem::path(config_home).is_absolute()) {
        return std::filesystem::path(config_home) / identifier;
    }
    const char* home = lookup(environment, "HOME");
    if (home == nullptr || !std::filesystem::path(home).is_absolute()) {
        return std::unexpected(std::string("neither XDG_CONFIG_HOME nor HOME names an absolute folder"));
    }
    return std::filesystem::path(home) / ".config" / identifier;
}

std::expected<void, std::string> setup_app(platform::App& app, const SetupInputs& inputs, ManagedState& managed)
{
    // 1. The current network interface: not built yet; the engine state will take it.

    // 2-3. The data folder, with its parents.
    const auto data_dir = create_app_data_dir(inputs.identifier, inputs.environment);
    if (!data_dir) {
        return std::unexpected(data_dir.error());
    }

    // 4. history.sqlite with its schema, then closing long-run sessions left open: the local
    //    databases are not built yet.
    // 5. game_servers.sqlite with its schema and built-in rows: not built yet.

    // 6-7. The engine state, loaded to completion before anything else runs, then managed: not
    //      built yet, so commands that need it are not in the command table.
    (void)managed;

    // 8. The stream registry: the tool streams are not built yet.

    // 9. The tray icon and menu: not built yet.

    // 10. Window mode.
    if (auto mode = choose_window_mode(app, inputs); !mode) {
        return mode;
    }

    // 11. The promotion refresh task: not built yet.
    // 12. The event sink and the monitor loop task: not built yet.
    return {};
}

} // namespace vessa::desktop
