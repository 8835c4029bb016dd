#include "platform/process/descriptor_passing.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace vessa::platform {

namespace {

constexpr std::size_t passing_control_size = CMSG_SPACE(sizeof(int) * max_passed_descriptors);

// One byte of data (a stream socket carries no control message without any) and room for the
// most descriptors a message may carry.
struct PassingMessage {
    char marker = 0;
    iovec vector{&marker, 1};
    alignas(cmsghdr) char control[passing_control_size]{};
    msghdr header{};

    PassingMessage()
    {
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    PassingMessage(const PassingMessage&) = delete;
    PassingMessage& operator=(const PassingMessage&) = delete;
};

} // namespace

std::expected<void, int> send_descriptors(int socket, std::span<const int> descriptors)
{
    if (descriptors.empty() || descriptors.size() > max_passed_descriptors) {
        return std::unexpected(EINVAL);
    }
    PassingMessage passing;
    msghdr& header = passing.header;
    header.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
    cmsghdr* message = CMSG_FIRSTHDR(&header);
    message->cmsg_level = SOL_SOCKET;
    message->cmsg_type = SCM_RIGHTS;
    message->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
    std::memcpy(CMSG_DATA(message), descriptors.data(), sizeof(int) * descriptors.size());
    for (;;) {
        if (::sendmsg(socket, &header, MSG_NOSIGNAL) >= 0) {
            return {};
        }
        if (errno != EINTR) {
            return std::unexpected(errno);
        }
    }
}

std::expected<std::vector<FileDescriptor>, int> receive_descriptors(int socket, std::chrono::milliseconds timeout)
{
    pollfd entry{socket, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return std::unexpected(errno);
    }
    if (ready == 0) {
        return std::unexpected(ETIMEDOUT);
    }

    PassingMessage passing;
    msghdr& header = passing.header;
    ssize_t length = 0;
    do {
        length = ::recvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        return std::unexpected(errno);
    }
    if (length == 0) {
        return std::unexpected(ECONNRESET);
    }

    std::vector<FileDescriptor> received;
    for (cmsghdr* message = CMSG_FIRSTHDR(&header); message != nullptr; message = CMSG_NXTHDR(&header, message)) {
        if (message->cmsg_level != SOL_SOCKET || message->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        const std::size_t count = (message->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t index = 0; index < count; ++index) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(message) + index * sizeof(int), sizeof fd);
            received.emplace_back(fd);
        }
    }
    // The kernel drops what does not fit and says so; a partial set is no set.
    if ((header.msg_flags & MSG_CTRUNC) != 0) {
        return std::unexpected(EMSGSIZE);
    }
    if (received.empty()) {
        return std::unexpected(EBADMSG);
    }
    return received;
}

} // namespace vessa::platform
