#include "desktop/app/process_launch.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop/app/page_bridge.hpp"
#include "platform/process/child_process.hpp"

extern char** environ;

namespace vessa::platform {

namespace {

std::expected<pid_t, std::string> spawn(const std::string& program, const std::vector<std::string>& arguments, bool search)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts in a session of its own so that it outlives us and our terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int result = search ? ::posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ)
                              : ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result == ENOENT) {
        return std::unexpected(missing_program_text(program));
    }
    if (result != 0) {
        return std::unexpected("failed to start " + program + ": " + std::strerror(result));
    }
    return pid;
}

} // namespace

std::expected<void, std::string> open_with_system(std::string_view url)
{
    if (!is_openable_url(url)) {
        return std::unexpected("Not allowed to open url " + std::string(url));
    }
    auto pid = spawn("xdg-open", {"xdg-open", std::string(url)}, true);
    if (!pid) {
        // Pages often have nothing to show a failed link in; whoever started Vessa from a
        // terminal, or reads the session's log, learns what is missing.
        std::fprintf(stderr, "vessa: cannot open %s: %s\n", std::string(url).c_str(), pid.error().c_str());
        return std::unexpected(pid.error());
    }
    // Reap it whenever it ends; xdg-open returns once the browser has the address.
    std::thread([child = *pid] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

std::expected<void, std::string> start_program_again(const std::vector<std::string>& arguments)
{
    auto found = own_executable_path();
    if (!found) {
        return std::unexpected("cannot find the program file: " + found.error());
    }
    const std::string program = std::move(*found);
    std::vector<std::string> argv;
    argv.push_back(arguments.empty() ? program : arguments.front());
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (!arguments[index].starts_with("--wait-pid=")) {
            argv.push_back(arguments[index]);
        }
    }
    argv.push_back("--wait-pid=" + std::to_string(::getpid()));
    auto pid = spawn(program, argv, false);
    if (!pid) {
        return std::unexpected(pid.error());
    }
    return {};
}

} // namespace vessa::platform
