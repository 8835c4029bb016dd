// Handing open file descriptors from one process to another over a Unix socket (SCM_RIGHTS).
// The receiver gets descriptors of its own that refer to the same open files and sockets, with
// whatever rights the sender had when it opened them.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "core/common/file_descriptor.hpp"

namespace vessa::platform {

// The most descriptors one message carries.
inline constexpr std::size_t max_passed_descriptors = 8;

// Sends `descriptors` (one to max_passed_descriptors of them) as one message. The error is the
// errno (EINVAL for an empty or too long list).
std::expected<void, int> send_descriptors(int socket, std::span<const int> descriptors);

// Waits up to `timeout` for one message and answers the descriptors it carried, marked
// close-on-exec. A message without any, a truncated one (more than max_passed_descriptors),
// the peer's end (ECONNRESET) and the time-out (ETIMEDOUT) are errors; whatever arrived with a
// faulty message is closed.
std::expected<std::vector<FileDescriptor>, int> receive_descriptors(int socket, std::chrono::milliseconds timeout);

} // namespace vessa::platform
