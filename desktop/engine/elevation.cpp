#include "desktop/engine/elevation.hpp"

#include <filesystem>
#include <initializer_list>
#include <thread>

#include "desktop/self_update_build.hpp"
#include "platform/icmp/ping_group_range.hpp"
#include "platform/icmp/icmp_broker.hpp"
#include "platform/process/child_process.hpp"
#include "platform/process/root_owned_path.hpp"
#include "platform/update/stat_override.hpp"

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
        {pkexec, setcap, "cap_net_raw+ep", platform::icmp_helper_for(executable).string()},
        {executable, "--wait-pid=" + std::to_string(own_pid)},
    };
}

std::optional<std::string> grant_refusal(const std::string& helper, bool icmp_allowed)
{
    if (icmp_allowed) {
        return "Vessa needs no extra rights on this system: net.ipv4.ping_group_range already lets your group send "
               "ICMP echoes without them. Restart Vessa to use them.";
    }
    const auto problem = platform::root_only_problem(helper);
    if (!problem) {
        return std::nullopt;
    }
    return "Vessa can be given the right to send ICMP echoes only through its helper " + std::string(platform::icmp_helper_name)
        + ", installed with it where only root can change it, and " + *problem
        + ". Install Vessa in a folder owned by root (such as /usr/local/bin or /opt) and start it from there, or let "
          "programs send ICMP echoes without extra rights: sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"";
}

bool own_grant_turned_off()
{
    const auto executable = platform::own_executable_path();
    return executable && platform::helper_grant_turned_off(*executable, self_update_build().packaged);
}

std::expected<void, std::string> run_grant(const Relaunch& plan)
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
    return {};
}

std::expected<void, std::string> restart_copy(platform::App& app, const Relaunch& plan)
{
    if (auto started = platform::start_detached(plan.restart); !started) {
        return std::unexpected(started.error());
    }
    app.exit(0);
    return {};
}

std::expected<void, std::string> run_relaunch(platform::App& app, const Relaunch& plan)
{
    if (auto granted = run_grant(plan); !granted) {
        return granted;
    }
    return restart_copy(app, plan);
}

void relaunch_later(platform::App& app, const std::string& helper, Relaunch plan, GrantTurnedOff turned_off, LaterReply reply)
{
    if (auto refused = grant_refusal(helper, platform::unprivileged_icmp_allowed())) {
        reply.reject(Json(std::move(*refused)));
        return;
    }
    // The prompt stays open for as long as the user takes: wait for it away from the event loop.
    // The user may quit meanwhile; then no new copy starts and the ended application is not touched.
    std::thread([lifetime = app.lifetime(), plan = std::move(plan), turned_off = std::move(turned_off),
                    reply = std::move(reply)] {
        if (turned_off()) {
            reply.reject(Json(std::string(grant_turned_off_refusal)));
            return;
        }
        auto outcome = run_grant(plan);
        if (outcome) {
            const bool running = lifetime->run([&](platform::App& app) { outcome = restart_copy(app, plan); });
            if (!running) {
                outcome = std::unexpected(std::string("Vessa has quit"));
            }
        }
        reply.answer(outcome);
    }).detach();
}

void relaunch_as_admin(platform::App& app, LaterReply reply)
{
    const auto executable = platform::own_executable_path();
    if (!executable) {
        reply.reject(Json(executable.error()));
        return;
    }
    relaunch_later(app, platform::icmp_helper_for(*executable).string(),
        relaunch_plan(*executable, platform::own_process_id()), &own_grant_turned_off, std::move(reply));
}

} // namespace vessa::desktop
