// The application's named commands: one row per command, in the order of the command list that
// the page is written against. A command whose body is not built yet has no row, and a call of it
// is answered "Command {name} not found".
#pragma once

#include <span>

#include "desktop/dispatch/command.hpp"

namespace vessa::desktop {

std::span<const Command> command_table();

} // namespace vessa::desktop
