// The command-line arguments the start-up reads. The first argument is the program's path and is
// never read as an option.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vessa::desktop {

// The process id of the first "--wait-pid=<id>" whose id is a decimal number from 0 to
// 4294967295 (a leading "+" allowed); arguments with the prefix and any other remainder are
// passed over.
std::optional<std::uint32_t> find_wait_pid(std::span<const std::string> arguments);

// True when some argument is exactly "--mini".
bool has_mini_flag(std::span<const std::string> arguments);

} // namespace vessa::desktop
