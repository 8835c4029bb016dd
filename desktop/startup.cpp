#include "desktop/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/longrun/longrun_commands.hpp"
#include "core/runtime/runtime.hpp"
#include "data/asn/embedded_asn_database.hpp"
#include "desktop/permissions.hpp"
#include "desktop/app_context.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/engine/floating.hpp"
#include "desktop/managed_state.hpp"
#include "desktop/page_build.hpp"
#include "desktop/predecessor.hpp"
#include "desktop/second_start.hpp"
#include "desktop/self_update_build.hpp"
#include "desktop/setup.hpp"
#include "desktop/startup_arguments.hpp"
#include "desktop/updater_plugin.hpp"
#include "platform/icmp/icmp_broker.hpp"
#include "platform/process/child_process.hpp"
#include "platform/process/start_rights.hpp"

namespace vessa::desktop {

namespace {

constexpr int kStartupFailure = 101;

// What the framework's callbacks share for the life of the process.
struct Shell {
    std::vector<std::string> arguments;
    AppContext context;
    ManagedState managed;
    // The async runtime of every command task and background task; made on first use, when the
    // event loop starts.
    std::unique_ptr<Runtime> runtime;
    std::shared_ptr<UpdaterPlugin> updater = UpdaterPlugin::for_this_build();

    boost::asio::any_io_executor executor()
    {
        if (!runtime) {
            runtime = std::make_unique<Runtime>();
        }
        return runtime->executor();
    }
};

std::expected<void, std::string> setup_step(platform::App& app, Shell& shell)
{
    shell.executor();
    const SetupInputs inputs{shell.context.identifier, shell.context.version, shell.arguments, shell.runtime.get()};
    if (auto done = setup_app(app, inputs, shell.managed); !done) {
        return std::unexpected("error encountered during setup hook: " + done.error());
    }
    return {};
}

// The program never runs with a capability, nor as another user: GTK loads the modules its
// environment names and WebKitGTK a whole web engine, and none of them may act with a right the
// user was not given. A start with capabilities from a grant on the program file, or a
// set-user-ID or set-group-ID one, ends here, before any of our own threads exists
// (start_rights.hpp says why); root empties its sets. ICMP echoes the process may
// not send itself go through the ICMP helper beside it, started when first needed.
void settle_rights_and_icmp()
{
    const auto executable = platform::own_executable_path();
    const std::filesystem::path program = executable ? std::filesystem::path(*executable) : std::filesystem::path();
    const std::filesystem::path helper = executable ? platform::icmp_helper_for(program) : std::filesystem::path();
    if (auto settled = platform::settle_start_rights(program, helper); !settled) {
        std::fprintf(stderr, "%s\n", settled.error().c_str());
        std::exit(kStartupFailure);
    }
    platform::install_icmp_broker(std::make_shared<platform::IcmpBroker>(helper));
}

// "--help", "--version" and arguments the program does not know end the start here, before
// anything is opened or handed to a running instance, and after the rights are settled: a start
// that may not run says so whatever it was asked.
void answer_command_line(const std::vector<std::string>& arguments)
{
    const auto request = read_command_line(arguments);
    switch (request.kind) {
    case CommandLineRequest::Kind::run:
        return;
    case CommandLineRequest::Kind::help:
        std::fputs(usage_text().c_str(), stdout);
        std::exit(0);
    case CommandLineRequest::Kind::version:
        std::fputs(version_line(self_update_build().version).c_str(), stdout);
        std::exit(0);
    case CommandLineRequest::Kind::unknown:
        std::fprintf(stderr, "vessa: unknown option '%s'\n\n%s", request.argument.c_str(), usage_text().c_str());
        std::exit(kUsageErrorStatus);
    }
}

} // namespace

void run(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    settle_rights_and_icmp();
    answer_command_line(arguments);

    if (const auto pid = find_wait_pid(arguments)) {
        wait_for_predecessor(*pid);
    }

    install_embedded_asn_database();

    auto context = build_app_context_on_large_stack();
    if (!context) {
        std::fprintf(stderr, "%s\n", context.error().message.c_str());
        std::exit(context.error().exit_code);
    }
    // Lives until the process ends (this function never returns; the process exits from here),
    // so the callbacks below and running tasks can refer to it.
    const auto owner = std::make_unique<Shell>(Shell{std::move(arguments), std::move(*context), {}, nullptr});
    Shell* shell = owner.get();

    platform::FrameworkConfig config;
    config.application_id = std::string(shell->context.identifier);
    config.arguments = shell->arguments;
    config.windows = {shell->context.main_window};
    config.find_asset = &built_in_page_asset;
    config.find_encoded_asset = &built_in_encoded_asset;
    config.page_build = page_build();
    config.allow_framework_command = [](std::string_view command, std::string_view window_label) {
        return is_allowed(command, window_label);
    };
    config.setup = [shell](platform::App& app) { return setup_step(app, *shell); };
    config.on_command = [shell](platform::App& app, platform::Call call) {
        if (call.command.starts_with("plugin:updater|")) {
            return shell->updater->handle(std::move(call));
        }
        return dispatch_command(app, std::move(call), shell->managed, command_table(), shell->executor());
    };
    config.on_second_instance = [shell](platform::App& app, const std::vector<std::string>& second) {
        on_second_instance(app, second, shell->managed.engine, shell->executor());
    };
    config.on_window_event = [shell](platform::App&, platform::Window& window, const platform::WindowEvent& event) {
        on_window_event(window, event, shell->managed.engine, shell->executor());
    };
    // However the loop ended (the tray's quit, the page's, SIGTERM, SIGINT or SIGHUP), samples a
    // running long-run test has buffered reach the database; the test itself is not stopped, and
    // the next start closes its session at its last sample.
    config.on_loop_end = [shell] {
        if (shell->managed.engine) {
            longrun::flush_running_longrun(*shell->managed.engine);
        }
    };

    const int code = platform::run_framework(std::move(config));
    // Settings are written at every change, so nothing else is saved at exit. Ending without running
    // static destructors keeps detached tasks that are still running from meeting destroyed
    // process-wide values.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace vessa::desktop
