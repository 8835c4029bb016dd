// Restarting the program with the right to send ICMP echoes where the system allows no datagram
// ("ping") sockets. Neither the program file nor any process that runs the toolkit is ever given
// a capability: the grant (pkexec and setcap, which ask for an administrator's password) goes to
// the small ICMP helper beside the program, which opens raw ICMP sockets, gives up the right and
// sends the program's echoes on them, handing out nothing. The program then restarts itself so
// that its echo clients are made again through the helper; the new copy waits for this process
// to end ("--wait-pid=") so that it does not meet this one's single-instance guard.
//
// The capability goes to whatever file is at the helper's path when setcap runs, after the
// prompt: only a helper root installed (the file and every folder above it root's alone) is
// granted it, else a process of the user could put its own file there while the prompt is open.
//
// Where an administrator turned the grant off for the packaged copy (a dpkg-statoverride entry for
// the package's helper, which the package's own grant respects on every configure), the program
// makes no grant either: one made behind that entry would go against the administrator's choice,
// and the next upgrade would undo it anyway.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/dispatch/command.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

struct Relaunch {
    std::vector<std::string> grant;    // the command that grants the capability
    std::vector<std::string> restart;  // the command that starts the new copy
};

// pkexec setcap cap_net_raw+ep <the helper beside executable>, then <executable> --wait-pid=<pid>.
Relaunch relaunch_plan(const std::string& executable, std::uint32_t own_pid);

// Why the helper at `helper` may not be granted the capability, as the text the page shows: that
// the system already lets the user send ICMP echoes (`icmp_allowed`), so no right is needed, or
// how to install it; nothing when it may.
std::optional<std::string> grant_refusal(const std::string& helper, bool icmp_allowed);

// The refusal where an administrator turned the grant off.
inline constexpr std::string_view grant_turned_off_refusal =
    "An administrator turned off the ICMP permission for Vessa on this system (a dpkg-statoverride entry for its "
    "helper), so Vessa does not ask for it.";

// Whether an administrator turned the grant off for this program (see above); asked where blocking
// is allowed.
using GrantTurnedOff = std::function<bool()>;

// For the running program, as its build says the package installs it. Blocking (dpkg-query).
bool own_grant_turned_off();

// Runs the grant and waits for it, with run_relaunch's failure texts.
std::expected<void, std::string> run_grant(const Relaunch& plan);

// Starts the new copy; on success asks the application to exit with code 0.
std::expected<void, std::string> restart_copy(platform::App& app, const Relaunch& plan);

// Runs the plan and waits for it: on success asks the application to exit with code 0. Failure
// texts: "cancelled" when the user declined the password prompt, otherwise the system's or the
// tool's own text; the program then keeps running unchanged.
std::expected<void, std::string> run_relaunch(platform::App& app, const Relaunch& plan);

// Refuses at once when `helper` may not be granted the capability. Otherwise, on a thread of its
// own so that the event loop runs on while the password prompt is open: refuses with
// grant_turned_off_refusal when `turned_off` says so, else runs `plan` and answers `reply` when
// the grant and restart have ended. When the application has ended by then, no new copy starts.
void relaunch_later(platform::App& app, const std::string& helper, Relaunch plan, GrantTurnedOff turned_off, LaterReply reply);

// The command body.
void relaunch_as_admin(platform::App& app, LaterReply reply);

} // namespace vessa::desktop
