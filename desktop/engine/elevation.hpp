// Restarting the program with the right to open raw ICMP sockets. The window stays an ordinary
// user program: instead of running the whole GUI as root, the program file is given the one
// capability it needs (CAP_NET_RAW, through pkexec and setcap, which asks the user for an
// administrator's password), and the program then restarts itself. The new copy waits for this
// process to end ("--wait-pid=") so that it does not meet this one's single-instance guard.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/app/framework.hpp"

namespace vessa::desktop {

struct Relaunch {
    std::vector<std::string> grant;    // the command that grants the capability
    std::vector<std::string> restart;  // the command that starts the new copy
};

// pkexec setcap cap_net_raw+ep <executable>, then <executable> --wait-pid=<pid>.
Relaunch relaunch_plan(const std::string& executable, std::uint32_t own_pid);

// Runs the plan: on success asks the application to exit with code 0. Failure texts: "cancelled"
// when the user declined the password prompt, otherwise the system's or the tool's own text; the
// program then keeps running unchanged.
std::expected<void, std::string> run_relaunch(platform::App& app, const Relaunch& plan);

// The command body.
std::expected<void, std::string> relaunch_as_admin(platform::App& app);

} // namespace vessa::desktop
