#include "desktop/engine/elevation.hpp"

#include <filesystem>
#include <initializer_list>

#include "platform/process/child_process.hpp"

namespace vessa::desktop {

namespace {

// pkexec's status when the user dismissed the authentication dialog or was not authorised.
constexpr int kPkexecDeclined = 126;

std::string first_existing(std::initializer_list<const char*> candidates)
{
    for (const char* path : candidates) {
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            return path;
        }
    }
    return *candidates.begin();
}

std::string trimmed(std::string text)
{
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace

Relaunch relaunch_plan(const std::string& executable, std::uint32_t own_pid)
{
    // Absolute paths: pkexec runs its program with a reset environment, and the user's PATH must
    // not choose what runs as root.
    const std::string pkexec = first_existing({"/usr/bin/pkexec", "/bin/pkexec"});
    const std::string setcap = first_existing({"/usr/sbin/setcap", "/sbin/setcap"});
    return Relaunch{
        {pkexec, setcap, "cap_net_raw+ep", executable},
        {executable, "--wait-pid=" + std::to_string(own_pid)},
    };
}

std::expected<void, std::string> run_relaunch(platform::App& app, const Relaunch& plan)
{
    const auto granted = platform::run_to_end(plan.grant);
    if (!granted) {
        return std::unexpected(granted.error());
    }
    if (granted->exit_code == kPkexecDeclined) {
        return std::unexpected(std::string("cancelled"));
    }
    if (granted->exit_code != 0) {
        auto text = trimmed(granted->output);
        if (text.empty()) {
            text = "granting the network capability on Linux failed with status "
                + std::to_string(granted->exit_code);
        }
        return std::unexpected(std::move(text));
    }
    if (auto started = platform::start_detached(plan.restart); !started) {
        return std::unexpected(started.error());
    }
    app.exit(0);
    return {};
}

std::expected<void, std::string> relaunch_as_admin(platform::App& app)
{
    const auto executable = platform::own_executable_path();
    if (!executable) {
        return std::unexpected(executable.error());
    }
    return run_relaunch(app, relaunch_plan(*executable, platform::own_process_id()));
}

} // namespace vessa::desktop
