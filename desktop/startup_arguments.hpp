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

// What the command line asks of this start, decided by the first argument that is not one the
// program runs with ("--mini" and anything beginning with "--wait-pid=").
struct CommandLineRequest {
    enum class Kind {
        run,          // start (or hand over to the running instance)
        help,         // "-h" or "--help": print the usage and end
        version,      // "--version": print the version and end
        unknown,      // any other argument: say so, print the usage and end with kUsageErrorStatus
    };
    Kind kind = Kind::run;
    std::string argument;  // the unknown argument
};

CommandLineRequest read_command_line(std::span<const std::string> arguments);

// The exit status of a start with an argument the program does not know, as for other command
// line tools.
inline constexpr int kUsageErrorStatus = 2;

// The text "--help" prints: how to start the program and every option it accepts.
std::string usage_text();

// The line "--version" prints: "Vessa <version>".
std::string version_line(std::string_view version);

} // namespace vessa::desktop
