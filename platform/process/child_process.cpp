#include "platform/process/child_process.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/file_descriptor.hpp"

extern char** environ;

namespace vessa::platform {

namespace {

std::string system_text(int error)
{
    return std::generic_category().message(error);
}

std::vector<char*> argv_pointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const auto& argument : argv) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv, int output_fd)
{
    if (argv.empty()) {
        return std::unexpected(system_text(EINVAL));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
    }
    auto pointers = argv_pointers(argv);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv.front().c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOENT) {
        return std::unexpected(missing_program_text(argv.front()));
    }
    if (error != 0) {
        return std::unexpected(argv.front() + ": " + system_text(error));
    }
    return pid;
}

// The programs Vessa runs that a system may lack, the package that brings each and what for.
struct RunProgram {
    std::string_view name;
    std::string_view package;
    std::string_view purpose;
};

constexpr RunProgram kRunPrograms[] = {
    {"pkexec", "pkexec", "asks for an administrator's password through pkexec"},
    {"xdg-open", "xdg-utils", "opens links in your browser through xdg-open"},
    {"setcap", "libcap2-bin", "grants the ICMP permission with setcap"},
    {"apt-get", "apt", "installs its updates with apt-get"},
};

} // namespace

std::string missing_program_text(std::string_view program)
{
    const auto slash = program.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
    for (const auto& known : kRunPrograms) {
        if (known.name == name) {
            return "Vessa " + std::string(known.purpose) + ", which is not installed. Install the package "
                + std::string(known.package) + " (as root: apt install " + std::string(known.package)
                + ") and try again.";
        }
    }
    return std::string(program) + ": " + system_text(ENOENT);
}

std::expected<Finished, std::string> run_to_end(const std::vector<std::string>& argv)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(system_text(errno));
    }
    FileDescriptor read_end(fds[0]);
    FileDescriptor write_end(fds[1]);
    const auto pid = spawn(argv, write_end.get());
    write_end.reset();
    if (!pid) {
        return std::unexpected(pid.error());
    }
    Finished finished;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
        if (n > 0) {
            finished.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(system_text(errno));
        }
    }
    finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return finished;
}

std::expected<void, std::string> start_detached(const std::vector<std::string>& argv)
{
    const auto pid = spawn(argv, -1);
    if (!pid) {
        return std::unexpected(pid.error());
    }
    return {};
}

std::expected<std::string, std::string> own_executable_path()
{
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        return std::unexpected(error.message());
    }
    return without_deleted_mark(std::move(path));
}

std::string without_deleted_mark(std::string link_target)
{
    // An update replaced the file under the running program: the kernel marks the old one, and
    // the new one is at the same path.
    constexpr std::string_view kDeleted = " (deleted)";
    if (link_target.ends_with(kDeleted)) {
        link_target.resize(link_target.size() - kDeleted.size());
    }
    return link_target;
}

std::uint32_t own_process_id()
{
    return static_cast<std::uint32_t>(::getpid());
}

} // namespace vessa::platform
