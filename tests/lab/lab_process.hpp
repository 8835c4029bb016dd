// Programs run inside a lab namespace, like `ip netns exec NAME program`: the child joins the
// namespace's network stack and, when the entry has mounts, a private mount namespace with them.
#pragma once

#include "tests/lab/namespace_entry.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vessa::lab {

struct ProgramOptions {
    std::string input; // written to the program's standard input, which is then closed
    std::chrono::milliseconds timeout{30'000};
    std::vector<BindMount> extra_mounts; // applied after the namespace entry's own mounts
};

struct ProcessOptions {
    std::filesystem::path output_file; // appended to; empty: output goes nowhere
    std::vector<BindMount> extra_mounts;
};

struct ProgramResult {
    int exit_code = -1; // -1 when the program ended by a signal or was killed on its time limit
    bool timed_out = false;
    std::string output; // standard output and standard error, interleaved
};

// Runs argv[0] (searched in PATH) to completion. Throws LabError when it cannot be started.
ProgramResult run_program(const NamespaceEntry& entry, const std::vector<std::string>& argv,
    const ProgramOptions& options = {});

// A program left running in a namespace (a server, a capture). Destruction stops it: SIGTERM, and
// SIGKILL when it has not ended after a second.
class LabProcess {
public:
    LabProcess(const NamespaceEntry& entry, const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~LabProcess();
    LabProcess(const LabProcess&) = delete;
    LabProcess& operator=(const LabProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Stops the program if it still runs and returns its exit code (-1 when ended by a signal).
    int stop();

private:
    pid_t pid_ = -1;
    int exit_code_ = -1;
};

} // namespace vessa::lab
