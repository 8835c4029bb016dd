#include "platform/net/netlink_socket.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/base/file_descriptor.hpp"

namespace vessa::platform {

namespace {

std::string system_error_text(std::string_view what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Whether a received datagram ends the dump (NLMSG_DONE or an error message); sets `error` to the
// kernel's error number for the latter.
bool ends_dump(const std::uint8_t* data, std::size_t size, std::uint32_t sequence, int& error)
{
    std::size_t offset = 0;
    while (size - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header{};
        std::memcpy(&header, data + offset, sizeof(header));
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - offset) {
            error = EPROTO;
            return true;
        }
        if (header.nlmsg_seq == sequence) {
            if (header.nlmsg_type == NLMSG_DONE) {
                return true;
            }
            if (header.nlmsg_type == NLMSG_ERROR) {
                nlmsgerr failure{};
                if (header.nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                    std::memcpy(&failure, data + offset + NLMSG_HDRLEN, sizeof(failure));
                }
                error = failure.error != 0 ? -failure.error : EPROTO;
                return true;
            }
        }
        offset += NLMSG_ALIGN(header.nlmsg_len);
    }
    return false;
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> netlink_dump(std::uint16_t request_type, std::uint8_t family)
{
    FileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (socket.get() < 0) {
        return std::unexpected(system_error_text("netlink socket"));
    }
    // The kernel answers a dump at once; the limit only guards against a wait that never ends.
    const timeval limit{.tv_sec = 2, .tv_usec = 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));

    // The largest of the request bodies (ifinfomsg) with only the family set serves all three.
    struct {
        nlmsghdr header;
        ifinfomsg body;
    } request{};
    constexpr std::uint32_t sequence = 1;
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = request_type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.body.ifi_family = family;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof(kernel)) < 0) {
        return std::unexpected(system_error_text("netlink request"));
    }

    std::vector<std::uint8_t> answer;
    std::array<std::uint8_t, 65536> buffer{};
    for (;;) {
        const auto received = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_error_text("netlink answer"));
        }
        if (received == 0) {
            return std::unexpected("netlink answer: the dump ended early");
        }
        const auto size = static_cast<std::size_t>(received);
        answer.insert(answer.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
        int error = 0;
        if (ends_dump(buffer.data(), size, sequence, error)) {
            if (error != 0) {
                errno = error;
                return std::unexpected(system_error_text("netlink answer"));
            }
            return answer;
        }
    }
}

} // namespace vessa::platform
