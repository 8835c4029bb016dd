// vessa-icmp-helper: the only file of the program an administrator grants CAP_NET_RAW. It opens
// one raw ICMP socket for IPv4 and one for IPv6, gives up every capability at once (open raw
// sockets keep working without it), and then serves the program that started it over the socket
// pair on descriptor 3, for as long as the program keeps its end open:
//
//  - the program asks for echo requests (broker_protocol.hpp); the helper checks every field,
//    builds the echo itself and sends it, within a budget of requests and bytes a second
//    (send_budget.hpp);
//  - of everything its raw sockets receive, it answers only echo replies and ICMP errors that
//    belong to one of its own requests still waiting (broker_echoes.hpp), with the kernel's
//    receive time; every other packet is read and dropped.
//
// No socket, no descriptor and no packet ever leaves it. It reads no environment, no file and
// no option, starts no program, allocates nothing after start and writes nothing (not even an
// error) while it still holds a right. The program itself, with its toolkit, its web engine and
// every library they load, never holds a capability.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>

#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/icmp/broker_echoes.hpp"
#include "platform/icmp/broker_protocol.hpp"
#include "platform/icmp/send_budget.hpp"
#include "platform/process/capabilities.hpp"

namespace {

namespace broker = vessa::platform::broker;

// Where the program puts its end of the socket pair.
constexpr int program_socket = 3;
// Packets read from one socket, and requests from the program, before the others get a turn.
constexpr int reads_per_turn = 64;
// How long a send may wait for room: the program's echo, or the program reading its answers.
constexpr int send_wait_ms = 200;
constexpr int answer_wait_ms = 2000;

enum ExitStatus : int {
    program_ended = 0,
    nothing_opened = 1,
    misused = 2,
    rights_kept = 3,
    borrowed_ids = 4,
    no_random_source = 5,
};

struct RawSocket {
    broker::Family family;
    int fd = -1;
    // What the socket is set to now, so that a series of alike echoes costs no option calls.
    int ttl = -1;
    int dont_fragment = -1;
};

// The largest packet a raw socket delivers (IPv4: with its header) and room for its controls.
alignas(std::max_align_t) std::array<std::byte, 65'536 + 64> packet_buffer;
alignas(std::max_align_t) std::array<std::byte, broker::largest_echo_message> echo_buffer;
// Shared by everything the program asks for, whatever channel it comes on.
broker::SendBudget send_budget;

int set_option(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value);
}

void set_timeout(int fd, int name, int milliseconds)
{
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, name, &limit, sizeof limit);
}

std::int64_t monotonic_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::int64_t monotonic_us()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

broker::WallTime wall_now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

// Lets through only what may answer an echo: replies and the errors that quote a request.
void configure(RawSocket& socket)
{
    set_option(socket.fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
    set_option(socket.fd, SOL_SOCKET, SO_RCVBUF, 1 << 20);
    set_option(socket.fd, SOL_SOCKET, SO_SNDBUF, 1 << 20);
    set_timeout(socket.fd, SO_SNDTIMEO, send_wait_ms);
    if (socket.family == broker::Family::v4) {
        icmp_filter filter{};
        filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH)
            | (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
        ::setsockopt(socket.fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
        return;
    }
    icmp6_filter filter{};
    ICMP6_FILTER_SETBLOCKALL(&filter);
    for (int type : {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG, ICMP6_TIME_EXCEEDED, ICMP6_PARAM_PROB}) {
        ICMP6_FILTER_SETPASS(type, &filter);
    }
    ::setsockopt(socket.fd, SOL_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    set_option(socket.fd, SOL_IPV6, IPV6_RECVHOPLIMIT, 1);
}

// The TTL and don't-fragment of one request. Don't-fragment probes: the packet leaves with DF
// set whatever path MTU the kernel learned earlier, so a router on the path answers for itself.
bool apply(RawSocket& socket, const broker::EchoRequest& request)
{
    const bool v4 = socket.family == broker::Family::v4;
    if (socket.ttl != request.ttl) {
        if (set_option(socket.fd, v4 ? SOL_IP : SOL_IPV6, v4 ? IP_TTL : IPV6_UNICAST_HOPS, request.ttl) != 0) {
            return false;
        }
        socket.ttl = request.ttl;
    }
    const int dont_fragment = request.dont_fragment ? 1 : 0;
    if (socket.dont_fragment != dont_fragment) {
        const int mode = v4 ? (request.dont_fragment ? IP_PMTUDISC_PROBE : IP_PMTUDISC_DONT)
                            : (request.dont_fragment ? IPV6_PMTUDISC_PROBE : IPV6_PMTUDISC_DONT);
        if (set_option(socket.fd, v4 ? SOL_IP : SOL_IPV6, v4 ? IP_MTU_DISCOVER : IPV6_MTU_DISCOVER, mode) != 0) {
            return false;
        }
        socket.dont_fragment = dont_fragment;
    }
    return true;
}

// False when the program is gone.
bool answer(const broker::Answer& message)
{
    const auto bytes = broker::encode_answer(message);
    for (;;) {
        if (::send(program_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        // A program that reads nothing for seconds loses this answer, as a full socket would.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS;
    }
}

bool refuse(const broker::RefusedRequest& refused)
{
    broker::Answer message;
    message.kind = broker::AnswerKind::refused;
    message.tag = refused.tag;
    message.identifier = refused.identifier;
    message.sequence = refused.sequence;
    message.refusal = refused.reason;
    return answer(message);
}

bool serve_request(std::span<const std::byte> bytes, std::array<RawSocket, 2>& sockets, broker::EchoTable& table)
{
    const auto request = broker::decode_request(bytes);
    if (!request) {
        return refuse(request.error());
    }
    const broker::RefusedRequest refusal{broker::Refusal::unavailable, request->tag, request->identifier, request->sequence};
    RawSocket& socket = sockets[request->family == broker::Family::v4 ? 0 : 1];
    if (socket.fd < 0) {
        return refuse(refusal);
    }
    const auto prepared = table.prepare(*request, monotonic_ms(), echo_buffer);
    if (!prepared) {
        return refuse({prepared.error(), request->tag, request->identifier, request->sequence});
    }
    if (!send_budget.pay(prepared->message.size(), monotonic_us())) {
        table.forget(prepared->slot);
        return refuse({broker::Refusal::over_budget, request->tag, request->identifier, request->sequence});
    }
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (request->family == broker::Family::v4) {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        std::memcpy(&address->sin_addr, request->destination.data(), 4);
        length = sizeof(sockaddr_in);
    } else {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        std::memcpy(&address->sin6_addr, request->destination.data(), 16);
        address->sin6_scope_id = request->scope_id;
        length = sizeof(sockaddr_in6);
    }
    int error = apply(socket, *request) ? 0 : errno;
    const broker::WallTime sent_at = wall_now();
    if (error == 0) {
        ssize_t sent = -1;
        do {
            sent = ::sendto(socket.fd, prepared->message.data(), prepared->message.size(), 0,
                reinterpret_cast<const sockaddr*>(&storage), length);
        } while (sent < 0 && errno == EINTR);
        error = sent < 0 ? errno : 0;
    }
    if (error == 0) {
        table.sent(prepared->slot, sent_at);
        return true;
    }
    table.forget(prepared->slot);
    broker::Answer failed;
    failed.kind = broker::AnswerKind::send_failed;
    failed.family = request->family;
    failed.tag = request->tag;
    failed.identifier = request->identifier;
    failed.sequence = request->sequence;
    failed.destination = request->destination;
    failed.destination_scope = request->scope_id;
    failed.value = static_cast<std::uint32_t>(error);
    return answer(failed);
}

// Reads what waits on one raw socket; answers the packets that belong to a request.
bool serve_arrivals(const RawSocket& socket, broker::EchoTable& table)
{
    for (int read = 0; read < reads_per_turn; ++read) {
        sockaddr_in6 name{};
        alignas(cmsghdr) std::array<char, 256> control{};
        iovec vector{packet_buffer.data(), packet_buffer.size()};
        msghdr header{};
        header.msg_name = &name;
        header.msg_namelen = sizeof name;
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        const ssize_t length = ::recvmsg(socket.fd, &header, MSG_DONTWAIT);
        if (length < 0) {
            return true;
        }
        // Cut short: no echo of ours is that long.
        if ((header.msg_flags & MSG_TRUNC) != 0) {
            continue;
        }
        broker::RawArrival arrival;
        arrival.bytes = std::span<const std::byte>(packet_buffer.data(), static_cast<std::size_t>(length));
        for (cmsghdr* message = CMSG_FIRSTHDR(&header); message != nullptr; message = CMSG_NXTHDR(&header, message)) {
            if (message->cmsg_level == SOL_SOCKET && message->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(message), sizeof stamp);
                arrival.received = broker::WallTime{static_cast<std::int64_t>(stamp.tv_sec),
                    static_cast<std::uint32_t>(stamp.tv_nsec)};
            } else if (message->cmsg_level == SOL_IPV6 && message->cmsg_type == IPV6_HOPLIMIT) {
                int hops = 0;
                std::memcpy(&hops, CMSG_DATA(message), sizeof hops);
                arrival.hop_limit = static_cast<std::uint8_t>(hops);
            }
        }
        if (socket.family == broker::Family::v6) {
            if (name.sin6_family != AF_INET6) {
                continue;
            }
            std::memcpy(arrival.source.data(), &name.sin6_addr, 16);
            arrival.source_scope = name.sin6_scope_id;
        }
        if (const auto matched = table.match(socket.family, arrival, monotonic_ms())) {
            if (!answer(*matched)) {
                return false;
            }
        }
    }
    return true;
}

// Whether the program has closed its end (or shut it down): a read of 0 bytes is then the end of
// the pair, not an empty record.
bool program_gone()
{
    pollfd end{program_socket, POLLRDHUP, 0};
    return ::poll(&end, 1, 0) > 0 && (end.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// Serves the program until it closes its end; false when that happened.
bool serve_program(std::array<RawSocket, 2>& sockets, broker::EchoTable& table)
{
    for (int read = 0; read < reads_per_turn; ++read) {
        // One byte more than a request: a longer message shows as too long instead of cut to fit.
        std::array<std::byte, broker::request_size + 1> request{};
        const ssize_t length = ::recv(program_socket, request.data(), request.size(), MSG_DONTWAIT);
        // An empty record reads as 0 bytes too; it is refused as malformed, as any short one.
        if (length == 0 && program_gone()) {
            return false;
        }
        if (length < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        if (!serve_request(std::span(request).first(static_cast<std::size_t>(length)), sockets, table)) {
            return false;
        }
    }
    return true;
}

bool is_socket_pair_end(int fd)
{
    int domain = 0;
    int type = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) {
        return false;
    }
    length = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && domain == AF_UNIX && type == SOCK_SEQPACKET;
}

// The cookies' key, from the kernel's random source. Without it the helper serves nobody: a key
// made of the time and the process id could be worked out by the very user it guards against.
bool draw_key(broker::CookieKey& key)
{
    auto* bytes = reinterpret_cast<unsigned char*>(key.data());
    std::size_t drawn = 0;
    while (drawn < sizeof key) {
        const ssize_t got = ::getrandom(bytes + drawn, sizeof key - drawn, 0);
        if (got < 0 && errno != EINTR) {
            return false;
        }
        drawn += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    return true;
}

} // namespace

int main(int argc, char**)
{
    std::array<RawSocket, 2> sockets{{{broker::Family::v4}, {broker::Family::v6}}};
    int open_error = 0;
    if (argc == 1) {
        for (RawSocket& socket : sockets) {
            const bool v4 = socket.family == broker::Family::v4;
            socket.fd = ::socket(v4 ? AF_INET : AF_INET6, SOCK_RAW | SOCK_CLOEXEC, v4 ? IPPROTO_ICMP : IPPROTO_ICMPV6);
            if (socket.fd < 0) {
                // A machine without IPv6 still gets its IPv4 socket.
                open_error = errno;
            }
        }
    }
    if (!vessa::platform::drop_all_capabilities()) {
        return rights_kept;
    }
    // Nobody, not even the user who started it, may read the sockets out of this process.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    // Set-user-ID or set-group-ID (a mode bit where the grant belongs) it would serve as the
    // file's owner, root most often, with or without a capability. It serves nobody then: the
    // sockets go first (giving up ids may make the process readable again), then the ids, and only
    // then does it say why.
    if (vessa::platform::own_ids().borrowed()) {
        for (RawSocket& socket : sockets) {
            if (socket.fd >= 0) {
                ::close(socket.fd);
            }
        }
        if (!vessa::platform::give_up_borrowed_ids()) {
            return rights_kept;
        }
        std::fputs("vessa-icmp-helper does not run set-user-ID or set-group-ID; remove the bit (chmod u-s,g-s) and "
                   "grant it CAP_NET_RAW instead\n", stderr);
        return borrowed_ids;
    }

    if (argc != 1) {
        std::fputs("vessa-icmp-helper takes no arguments; Vessa starts it to send its ICMP echoes\n", stderr);
        return misused;
    }
    if (sockets[0].fd < 0 && sockets[1].fd < 0) {
        std::fprintf(stderr, "vessa-icmp-helper: cannot open raw ICMP sockets: %s\n", std::strerror(open_error));
        return nothing_opened;
    }
    if (!is_socket_pair_end(program_socket)) {
        std::fputs("vessa-icmp-helper sends ICMP echoes only for Vessa, which starts it\n", stderr);
        return misused;
    }
    for (RawSocket& socket : sockets) {
        if (socket.fd >= 0) {
            configure(socket);
        }
    }
    const int flags = ::fcntl(program_socket, F_GETFL);
    if (flags >= 0) {
        ::fcntl(program_socket, F_SETFL, flags & ~O_NONBLOCK);
    }
    set_timeout(program_socket, SO_SNDTIMEO, answer_wait_ms);

    broker::CookieKey key{};
    if (!draw_key(key)) {
        std::fprintf(stderr, "vessa-icmp-helper: no random bits from the kernel: %s\n", std::strerror(errno));
        return no_random_source;
    }
    broker::EchoTable table(key);
    broker::Answer ready;
    ready.value = (sockets[0].fd >= 0 ? broker::ready_v4 : 0) | (sockets[1].fd >= 0 ? broker::ready_v6 : 0);
    if (!answer(ready)) {
        return program_ended;
    }
    std::array<pollfd, 3> waits{{{program_socket, POLLIN, 0}, {sockets[0].fd, POLLIN, 0}, {sockets[1].fd, POLLIN, 0}}};
    for (;;) {
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return program_ended;
        }
        for (std::size_t index = 0; index < sockets.size(); ++index) {
            if ((waits[index + 1].revents & POLLIN) != 0 && !serve_arrivals(sockets[index], table)) {
                return program_ended;
            }
        }
        if ((waits[0].revents & POLLIN) != 0) {
            if (!serve_program(sockets, table)) {
                return program_ended;
            }
        } else if ((waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return program_ended;
        }
    }
}
