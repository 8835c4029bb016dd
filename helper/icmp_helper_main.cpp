// vessa-icmp-helper: the only file of the program an administrator grants CAP_NET_RAW. It opens
// one raw ICMP socket for IPv4 and one for IPv6, gives up every capability, hands the sockets
// over the Unix socket its starter put on descriptor 3, and ends. The program itself, with its
// toolkit, its web engine and every library they load, never holds a capability.
//
// Nothing here reads the environment, a file or an option: what it opens is fixed. It starts
// no other program, and it writes nothing (not even an error) while it still holds a right.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

#include "core/common/file_descriptor.hpp"
#include "platform/process/capabilities.hpp"
#include "platform/process/descriptor_passing.hpp"

namespace {

// Where the starter puts its end of the socket pair.
constexpr int starter_socket = 3;

enum ExitStatus : int {
    handed_over = 0,
    nothing_opened = 1,
    misused = 2,
    rights_kept = 3,
};

struct RawIcmpKind {
    int domain;
    int protocol;
};

constexpr std::array<RawIcmpKind, 2> raw_icmp_kinds{{{AF_INET, IPPROTO_ICMP}, {AF_INET6, IPPROTO_ICMPV6}}};

bool is_unix_socket(int fd)
{
    int domain = 0;
    socklen_t length = sizeof domain;
    return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX;
}

} // namespace

int main(int argc, char**)
{
    std::vector<vessa::FileDescriptor> opened;
    int open_error = 0;
    if (argc == 1) {
        for (const auto& kind : raw_icmp_kinds) {
            const int fd = ::socket(kind.domain, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, kind.protocol);
            if (fd < 0) {
                // A machine without IPv6 still gets its IPv4 socket.
                open_error = errno;
                continue;
            }
            opened.emplace_back(fd);
        }
    }
    if (!vessa::platform::drop_all_capabilities()) {
        return rights_kept;
    }

    if (argc != 1) {
        std::fputs("vessa-icmp-helper takes no arguments; Vessa starts it when it needs ICMP sockets\n", stderr);
        return misused;
    }
    if (opened.empty()) {
        std::fprintf(stderr, "vessa-icmp-helper: cannot open raw ICMP sockets: %s\n", std::strerror(open_error));
        return nothing_opened;
    }
    if (!is_unix_socket(starter_socket)) {
        std::fputs("vessa-icmp-helper hands its sockets only to Vessa, which starts it\n", stderr);
        return misused;
    }
    std::vector<int> descriptors;
    for (const auto& socket : opened) {
        descriptors.push_back(socket.get());
    }
    if (auto sent = vessa::platform::send_descriptors(starter_socket, descriptors); !sent) {
        std::fprintf(stderr, "vessa-icmp-helper: cannot hand the sockets over: %s\n", std::strerror(sent.error()));
        return misused;
    }
    return handed_over;
}
