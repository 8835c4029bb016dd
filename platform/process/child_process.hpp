// Starting other programs without a shell: the arguments go to the program as they are, so no
// text in them can change what runs.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::platform {

struct Finished {
    int exit_code = 0;    // the program's exit status; 128 + signal number when a signal ended it
    std::string output;   // what it wrote to standard output and standard error
};

// Runs `argv` (program path first) to its end and collects its output. Fails with the system's
// text when the program cannot be started, or with `missing_program_text` when it is not there.
std::expected<Finished, std::string> run_to_end(const std::vector<std::string>& argv);

// Starts `argv` and does not wait for it. Fails as `run_to_end` does when it cannot be started.
std::expected<void, std::string> start_detached(const std::vector<std::string>& argv);

// What a user reads when `program` (a path or a bare name) is not installed: what Vessa needs it
// for and which Debian package brings it, for the programs the package recommends and the
// others it runs; for any other, the system's text.
std::string missing_program_text(std::string_view program);

// The full path of the running program's file; when an update has replaced the file since the
// program started, the path of the new one.
std::expected<std::string, std::string> own_executable_path();

// `link_target` (what /proc/self/exe reads) without the kernel's " (deleted)" mark.
std::string without_deleted_mark(std::string link_target);

std::uint32_t own_process_id();

} // namespace vessa::platform
