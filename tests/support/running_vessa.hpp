// One running copy of the whole program, started as a user would start it, with folders of its
// own and its standard output on a pipe.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace vessa::test {

enum class Display {
    headless,  // VESSA_HEADLESS=1: the page is served on 127.0.0.1
    inherited  // the test's own DISPLAY and session bus (Xvfb under the test command)
};

std::filesystem::path vessa_program_path();

// How the program is started: which file, behind which command (setpriv, to run it as another
// user; the program's own process id stays the launcher's, which executes it).
struct Launch {
    std::filesystem::path program = vessa_program_path();
    std::vector<std::string> prefix;
};

class RunningVessa {
public:
    RunningVessa(const std::filesystem::path& home, std::vector<std::string> arguments,
        Display display = Display::headless, Launch launch = {});
    ~RunningVessa();
    RunningVessa(const RunningVessa&) = delete;
    RunningVessa& operator=(const RunningVessa&) = delete;

    // The port and token of the address line ("... http://127.0.0.1:<port>/?token=<token>"),
    // within `limit`.
    std::optional<std::pair<std::string, std::string>> wait_for_address(std::chrono::seconds limit);
    // The exit code (128 + signal when killed), within `limit`.
    std::optional<int> wait_for_exit(std::chrono::seconds limit);
    void terminate();
    // Sends `signal_number` to the program while it runs.
    void send_signal(int signal_number);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    int output_ = -1;
    std::string buffered_;
    std::optional<int> exit_code_;
};

} // namespace vessa::test
