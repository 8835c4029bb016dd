#include "tests/support/running_vessa.hpp"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vessa::test {

using namespace std::chrono_literals;

std::filesystem::path vessa_program_path()
{
    // Test binaries live in <build>/tests/, the program in <build>/desktop/.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "desktop" / "vessa";
}

RunningVessa::RunningVessa(const std::filesystem::path& home, std::vector<std::string> arguments, Display display,
    Launch launch)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    output_ = fds[0];
    std::vector<std::string> environment{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
    if (display == Display::headless) {
        environment.emplace_back("VESSA_HEADLESS=1");
    } else {
        for (const char* name : {"DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "LANG"}) {
            if (const char* value = std::getenv(name)) {
                environment.push_back(std::string(name) + "=" + value);
            }
        }
    }
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    arguments.insert(arguments.begin(), launch.program.string());
    arguments.insert(arguments.begin(), launch.prefix.begin(), launch.prefix.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
}

RunningVessa::~RunningVessa()
{
    if (!exit_code_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
}

std::optional<std::pair<std::string, std::string>> RunningVessa::wait_for_address(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto end = buffered_.find('\n'); end != std::string::npos; end = buffered_.find('\n')) {
            const std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            const std::string prefix = "http://127.0.0.1:";
            const auto at = line.find(prefix);
            const auto token_at = line.find("/?token=");
            if (at != std::string::npos && token_at != std::string::npos && token_at > at) {
                const auto port_start = at + prefix.size();
                return std::pair{line.substr(port_start, token_at - port_start), line.substr(token_at + 8)};
            }
        }
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, 200) > 0) {
            char chunk[1024];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) {
                return std::nullopt;
            }
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    return std::nullopt;
}

std::optional<int> RunningVessa::wait_for_exit(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_code_;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

void RunningVessa::terminate()
{
    if (!exit_code_) {
        ::kill(pid_, SIGTERM);
    }
}

void RunningVessa::send_signal(int signal_number)
{
    if (!exit_code_) {
        ::kill(pid_, signal_number);
    }
}

} // namespace vessa::test
