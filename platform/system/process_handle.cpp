#include "platform/system/process_handle.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vessa::platform {

std::expected<ProcessHandle, int> ProcessHandle::open(std::uint32_t pid)
{
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U);
    if (fd < 0) {
        return std::unexpected(errno);
    }
    return ProcessHandle(FileDescriptor(static_cast<int>(fd)));
}

std::expected<void, int> ProcessHandle::kill() const
{
    if (::syscall(SYS_pidfd_send_signal, fd_.get(), SIGKILL, nullptr, 0U) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

bool ProcessHandle::wait_ended(std::chrono::milliseconds limit) const
{
    pollfd entry{fd_.get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

} // namespace vessa::platform
