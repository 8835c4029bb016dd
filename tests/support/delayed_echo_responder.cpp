#include "tests/support/delayed_echo_responder.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vessa::test {
namespace {

using ResponderClock = std::chrono::steady_clock;

constexpr std::uint8_t kEchoRequestV4 = 8;
constexpr std::uint8_t kEchoReplyV4 = 0;
constexpr std::uint8_t kEchoRequestV6 = 128;
constexpr std::uint8_t kEchoReplyV6 = 129;

// An answer waiting for its time.
struct ResponderPending {
    std::vector<std::uint8_t> message;
    sockaddr_storage to{};
    socklen_t to_size = 0;
    ResponderClock::time_point due;
};

std::uint16_t responder_checksum(const std::vector<std::uint8_t>& message)
{
    std::uint32_t sum = 0;
    for (std::size_t index = 0; index + 1 < message.size(); index += 2) {
        sum += static_cast<std::uint32_t>(message[index] << 8 | message[index + 1]);
    }
    if (message.size() % 2 == 1) {
        sum += static_cast<std::uint32_t>(message.back() << 8);
    }
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

bool responder_write_setting(const char* path)
{
    std::ofstream file(path);
    file << "1";
    return static_cast<bool>(file.flush());
}

} // namespace

DelayedEchoResponder::DelayedEchoResponder(IpAddress address, std::chrono::milliseconds delay)
    : address_(address)
    , delay_(delay)
{
    const bool v4 = address.is_v4();
    if (!responder_write_setting(v4 ? "/proc/sys/net/ipv4/icmp_echo_ignore_all" : "/proc/sys/net/ipv6/icmp/echo_ignore_all")) {
        return;
    }
    const int protocol = v4 ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6);
    socket_ = ::socket(v4 ? AF_INET : AF_INET6, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (socket_ < 0 || stop_ < 0) {
        return;
    }
    sockaddr_storage local{};
    socklen_t local_size = 0;
    if (v4) {
        auto& where = reinterpret_cast<sockaddr_in&>(local);
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(address.to_v4().to_uint());
        local_size = sizeof where;
    } else {
        auto& where = reinterpret_cast<sockaddr_in6&>(local);
        where.sin6_family = AF_INET6;
        const auto bytes = address.to_v6().to_bytes();
        std::memcpy(&where.sin6_addr, bytes.data(), bytes.size());
        local_size = sizeof where;
    }
    // Bound to the address, the socket takes only what is sent to it and answers from it.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), local_size) != 0) {
        return;
    }
    ok_ = true;
    thread_ = std::thread([this] { serve(); });
    // Real-time, where allowed, so that a busy machine does not hold an answer long past its time.
    sched_param priority{};
    priority.sched_priority = 1;
    ::pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &priority);
}

DelayedEchoResponder::~DelayedEchoResponder()
{
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        static_cast<void>(::write(stop_, &one, sizeof one));
        thread_.join();
    }
    if (socket_ >= 0) {
        ::close(socket_);
    }
    if (stop_ >= 0) {
        ::close(stop_);
    }
}

void DelayedEchoResponder::serve()
{
    const bool v4 = address_.is_v4();
    std::deque<ResponderPending> pending;
    std::array<std::uint8_t, 65'536> buffer{};
    for (;;) {
        int wait_ms = -1;
        if (!pending.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending.front().due - ResponderClock::now());
            wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        std::array<pollfd, 2> polled{pollfd{socket_, POLLIN, 0}, pollfd{stop_, POLLIN, 0}};
        if (::poll(polled.data(), polled.size(), wait_ms) < 0 && errno != EINTR) {
            return;
        }
        if (polled[1].revents != 0) {
            return;
        }
        for (;;) {
            ResponderPending answer;
            answer.to_size = sizeof answer.to;
            const auto got = ::recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&answer.to),
                &answer.to_size);
            if (got <= 0) {
                break;
            }
            // An IPv4 raw socket reads the IP header too; an IPv6 one only the ICMP message.
            std::size_t start = 0;
            if (v4) {
                start = static_cast<std::size_t>(buffer[0] & 0x0f) * 4;
            }
            const auto size = static_cast<std::size_t>(got);
            if (size < start + 8 || buffer[start] != (v4 ? kEchoRequestV4 : kEchoRequestV6) || buffer[start + 1] != 0) {
                continue;
            }
            answer.message.assign(buffer.begin() + static_cast<std::ptrdiff_t>(start), buffer.begin() + static_cast<std::ptrdiff_t>(size));
            answer.message[0] = v4 ? kEchoReplyV4 : kEchoReplyV6;
            answer.message[2] = 0;
            answer.message[3] = 0;
            // The kernel sums an ICMPv6 message itself.
            if (v4) {
                const std::uint16_t sum = responder_checksum(answer.message);
                answer.message[2] = static_cast<std::uint8_t>(sum >> 8);
                answer.message[3] = static_cast<std::uint8_t>(sum & 0xff);
            }
            answer.due = ResponderClock::now() + delay_;
            pending.push_back(std::move(answer));
        }
        while (!pending.empty() && pending.front().due <= ResponderClock::now()) {
            const ResponderPending& answer = pending.front();
            static_cast<void>(::sendto(socket_, answer.message.data(), answer.message.size(), 0,
                reinterpret_cast<const sockaddr*>(&answer.to), answer.to_size));
            pending.pop_front();
        }
    }
}

} // namespace vessa::test
