// The one handler of every page call: finds the command by name, checks framework facilities
// against the window's allow-list, and runs the command inline or as a detached task.
#pragma once

#include <span>

#include <boost/asio/any_io_executor.hpp>

#include "desktop/dispatch/command.hpp"
#include "desktop/managed_state.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

// Returns false, without answering, when no command has the call's name; the framework then
// answers "Command {name} not found". Otherwise the call is answered exactly once: before the
// return for inline commands, refusals and inline argument errors, later from its task (started
// detached on `runtime`) otherwise.
bool dispatch_command(platform::App& app, platform::Call call, const ManagedState& managed,
    std::span<const Command> table, const boost::asio::any_io_executor& runtime);

// The row named `name` (byte for byte: no case folding, trimming or prefix match), or nullptr.
const Command* find_command(std::span<const Command> table, std::string_view name);

} // namespace vessa::desktop
