// Ending another process through a process file descriptor (pidfd): the descriptor names one
// process for as long as it is open, so a signal sent through it can never reach a later process
// that was given the same id.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>

#include "platform/base/file_descriptor.hpp"

namespace vessa::platform {

class ProcessHandle {
public:
    // The process with `pid` as it is now; the error is the system's errno (ESRCH: none).
    static std::expected<ProcessHandle, int> open(std::uint32_t pid);

    // Sends SIGKILL; the error is the system's errno (EPERM: not ours to end, ESRCH: it ended).
    std::expected<void, int> kill() const;

    // Waits until the process has ended (a zombie counts as ended) or `limit` passes; true when it
    // has ended.
    bool wait_ended(std::chrono::milliseconds limit) const;

private:
    explicit ProcessHandle(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

} // namespace vessa::platform
