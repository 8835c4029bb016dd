#include "platform/process/process_table.hpp"

#include <cerrno>
#include <fstream>
#include <limits>
#include <string>

#include <signal.h>
#include <sys/types.h>

namespace vessa::platform {

namespace {

// The state letter of /proc/<pid>/stat, which follows the parenthesised command name (a name
// that may itself hold parentheses and spaces). 0 when it cannot be read.
char process_state(std::uint32_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) {
        return 0;
    }
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) {
        return 0;
    }
    return line[close + 2];
}

} // namespace

bool process_running(std::uint32_t pid)
{
    // kill() takes a signed id: 0 and ids beyond its range would name process groups, not one
    // process.
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) {
        return false;
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        return false;
    }
    const char state = process_state(pid);
    return state != 'Z' && state != 'X';
}

} // namespace vessa::platform
