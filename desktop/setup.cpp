#include "desktop/setup.hpp"

#include <system_error>

#include "core/common/private_folder.hpp"
#include "core/monitor/monitor_tick.hpp"
#include "core/net/current_interface.hpp"
#include "desktop/app_context.hpp"
#include "desktop/engine/event_sink.hpp"
#include "desktop/engine/floating.hpp"
#include "desktop/engine/load_engine_state.hpp"
#include "desktop/engine/tray.hpp"
#include "desktop/promo_commands.hpp"
#include "desktop/startup_arguments.hpp"
#include "desktop/streams/tool_streams.hpp"
#include "desktop/windows.hpp"
#include "core/ping/icmp_client.hpp"
#include "platform/paths/user_folders.hpp"
#include "core/system/gpu_sampler.hpp"
#include "core/system/system_info_reader.hpp"

namespace vessa::desktop {

namespace {

std::expected<std::filesystem::path, std::string> create_app_data_dir(std::string_view identifier)
{
    auto folder = app_data_dir(identifier);
    if (!folder) {
        return std::unexpected("couldn't resolve app data directory: " + folder.error());
    }
    if (auto created = create_private_folder(*folder); !created) {
        return std::unexpected("couldn't create app data directory: " + created.error());
    }
    return folder;
}

// Turns the widget on in the held settings (not in the file) when the program starts as the
// widget; true in widget mode.
boost::asio::awaitable<bool> enter_start_mode(std::shared_ptr<state::EngineState> engine, bool mini)
{
    auto settings = co_await engine->settings.lock();
    const bool widget_mode = settings->widget.launch_as_widget || mini;
    if (widget_mode) {
        settings->widget.enabled = true;
    }
    co_return widget_mode;
}

std::expected<void, std::string> choose_window_mode(platform::App& app, const SetupInputs& inputs,
    const std::shared_ptr<state::EngineState>& engine)
{
    const bool widget_mode = inputs.runtime->block_on(enter_start_mode(engine, has_mini_flag(inputs.arguments)));
    const auto settings = inputs.runtime->block_on(engine->settings.copy());
    if (settings.overlay.enabled) {
        if (auto shown = apply_overlay_settings(app, settings.overlay); !shown) {
            return shown;
        }
    }
    if (settings.widget.enabled) {
        if (auto shown = apply_widget_settings(app, settings.widget); !shown) {
            return shown;
        }
    }
    if (!widget_mode) {
        reveal_main_window(app);
    }
    return {};
}

// The system-information reader, the GPU sampler thread and the ICMP clients: a family for which
// the system allows no datagram socket, the process no raw one and the ICMP helper none either
// stays absent, and the probes fall back to TCP.
SystemParts system_parts(const boost::asio::any_io_executor& executor)
{
    const auto icmp_maker = [executor](platform::IcmpFamily family) {
        return [executor, family]() -> std::shared_ptr<IcmpClient> {
            auto client = IcmpClient::create(executor, family);
            return client ? std::move(*client) : nullptr;
        };
    };
    SystemParts parts;
    parts.make_icmp_v4 = icmp_maker(platform::IcmpFamily::v4);
    parts.make_icmp_v6 = icmp_maker(platform::IcmpFamily::v6);
    parts.make_system_info = [] { return std::make_shared<system::SystemInfoReader>(); };
    parts.start_gpu_sampler = &system::start_gpu_sampler;
    return parts;
}

std::expected<void, std::string> build_the_tray(platform::App& app, const SetupInputs& inputs,
    const std::shared_ptr<state::EngineState>& engine)
{
    const WindowIcon icon = default_window_icon();
    TrayBuild build;
    build.version = std::string(inputs.version);
    build.picture = platform::TrayImage{icon.width, icon.height, icon.rgba};
    const auto runtime = inputs.runtime->executor();
    build.actions = tray_actions_for(
        app, [&app, engine, runtime] { toggle_floating_window(app, engine, runtime, FloatingWindow::widget); },
        [&app, engine, runtime] { toggle_floating_window(app, engine, runtime, FloatingWindow::overlay); });
    return build_tray(std::move(build));
}

} // namespace

std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier)
{
    auto folder = platform::user_config_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return *folder / identifier;
}

std::expected<void, std::string> setup_app(platform::App& app, const SetupInputs& inputs, ManagedState& managed)
{
    // 1. The current network interface (placeholders when there is no adapter).
    net::NetworkInterfaceInfo network_interface = net::current_network_interface();

    // 2-3. The data folder, with its parents.
    const auto data_dir = create_app_data_dir(inputs.identifier);
    if (!data_dir) {
        return std::unexpected(data_dir.error());
    }

    // 4. history.sqlite, then closing long-run sessions left open (its outcome is ignored).
    auto history_db = open_history_db(*data_dir);
    if (!history_db) {
        return std::unexpected(history_db.error());
    }
    // 5. game_servers.sqlite with its built-in rows.
    auto game_db = open_game_db(*data_dir);
    if (!game_db) {
        return std::unexpected(game_db.error());
    }

    // 6. The engine state, loaded to completion before anything else runs.
    auto engine = inputs.runtime->block_on(load_engine_state(std::move(network_interface), std::move(*history_db),
        std::move(*game_db), system_parts(inputs.runtime->executor())));

    // 7. Managed for the commands; setup keeps its own reference for the monitor.
    managed.manage(engine);

    // 8. The stream registry, empty.
    managed.manage(std::make_shared<ToolStreams>());

    // 9. The tray icon and menu.
    if (inputs.with_tray) {
        if (auto tray = build_the_tray(app, inputs, engine); !tray) {
            return std::unexpected(tray.error());
        }
    }

    // 10. Window mode.
    if (auto mode = choose_window_mode(app, inputs, engine); !mode) {
        return mode;
    }

    // 11. The promotion refresh task.
    if (inputs.with_promo_refresh) {
        spawn_promo_refresh(inputs.runtime->executor());
    }
    // 12. The event sink and the monitor loop task that feeds it.
    if (inputs.with_monitor) {
        monitor::start_monitor_loop(inputs.runtime->executor(), engine, new_event_sink(app));
    }
    return {};
}

} // namespace vessa::desktop
