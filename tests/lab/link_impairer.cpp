#include "tests/lab/link_impairer.hpp"

#include "tests/lab/lab_error.hpp"

#include "platform/base/random.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <optional>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vessa::lab {

namespace {

using Clock = std::chrono::steady_clock;

// Room for the virtio-net header and the largest segment a veth hands over with offloads on.
constexpr std::size_t frame_buffer_size = 65536 + 64;

int open_packet_socket(const std::string& interface)
{
    unsigned index = ::if_nametoindex(interface.c_str());
    if (index == 0) {
        throw_system_error("no interface " + interface + " for the impairment element");
    }
    // Protocol 0 until bound: an ETH_P_ALL socket would otherwise see frames of every interface.
    int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw_system_error("cannot open a packet socket");
    }
    int on = 1;
    int buffer = 4 << 20;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(index);
    if (::setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &on, sizeof on) != 0 ||
        ::setsockopt(fd, SOL_PACKET, PACKET_VNET_HDR, &on, sizeof on) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        throw_system_error("cannot set up the packet socket on " + interface);
    }
    return fd;
}

// Whether a frame (behind the virtio-net header) is ARP or IPv6 neighbour or router discovery. A
// link that loses some of its traffic stands for a poor line, which loses packets; the veth pair
// under it is an artefact of the lab, and had its address resolution been lost, the router would
// report the next hop unreachable instead of the packet lost.
bool is_neighbour_discovery(const std::uint8_t* frame, std::size_t size)
{
    // The packet socket hands over struct virtio_net_hdr (ten bytes; its kernel header does not
    // compile as C++) before the Ethernet header.
    constexpr std::size_t ethernet = 10;
    constexpr std::size_t ipv6 = ethernet + 14;
    constexpr std::size_t icmpv6 = ipv6 + 40;
    if (size < ethernet + 14) {
        return false;
    }
    const unsigned type = (unsigned{frame[ethernet + 12]} << 8) | frame[ethernet + 13];
    if (type == ETH_P_ARP) {
        return true;
    }
    if (type != ETH_P_IPV6 || size <= icmpv6 || frame[ipv6 + 6] != IPPROTO_ICMPV6) {
        return false;
    }
    const std::uint8_t message = frame[icmpv6];
    return message >= ND_ROUTER_SOLICIT && message <= ND_NEIGHBOR_ADVERT;
}

struct HeldFrame {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
};

} // namespace

LinkImpairer::LinkImpairer(const std::string& interface_a, const std::string& interface_b,
    const Impairment& impairment)
    : impairment_(impairment)
{
    socket_a_ = open_packet_socket(interface_a);
    try {
        socket_b_ = open_packet_socket(interface_b);
    } catch (...) {
        ::close(socket_a_);
        throw;
    }
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

LinkImpairer::~LinkImpairer()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
    ::close(socket_a_);
    ::close(socket_b_);
    ::close(wake_fd_);
}

void LinkImpairer::set(const Impairment& impairment)
{
    std::lock_guard lock(mutex_);
    impairment_ = impairment;
    reseed_ = true;
}

LinkImpairer::Counters LinkImpairer::a_to_b() const
{
    return {forwarded_[0].load(), dropped_[0].load()};
}

LinkImpairer::Counters LinkImpairer::b_to_a() const
{
    return {forwarded_[1].load(), dropped_[1].load()};
}

void LinkImpairer::run()
{
    // The delay is the point of the element: wake up as close to each frame's due time as the
    // kernel allows, and ahead of the compilers that share the machine (best effort: a container
    // may refuse real-time scheduling).
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param priority{};
    priority.sched_priority = 10;
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
    std::mt19937_64 generator;
    std::array<std::deque<HeldFrame>, 2> held;
    const std::array<int, 2> inputs{socket_a_, socket_b_};
    const std::array<int, 2> outputs{socket_b_, socket_a_};
    std::vector<std::uint8_t> buffer(frame_buffer_size);

    for (;;) {
        auto now = Clock::now();
        for (std::size_t direction = 0; direction < 2; ++direction) {
            auto& queue = held[direction];
            while (!queue.empty() && queue.front().due <= now) {
                // A full socket buffer on the far side loses the frame, as a congested wire would.
                if (::send(outputs[direction], queue.front().bytes.data(), queue.front().bytes.size(), MSG_DONTWAIT) >= 0) {
                    forwarded_[direction].fetch_add(1);
                } else {
                    dropped_[direction].fetch_add(1);
                }
                queue.pop_front();
            }
        }
        std::optional<Clock::time_point> next_due;
        for (const auto& queue : held) {
            if (!queue.empty() && (!next_due || queue.front().due < *next_due)) {
                next_due = queue.front().due;
            }
        }
        timespec wait{};
        timespec* timeout = nullptr;
        if (next_due) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*next_due - Clock::now());
            left = std::max(left, std::chrono::nanoseconds(0));
            wait.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
            timeout = &wait;
        }
        std::array<pollfd, 3> fds{pollfd{socket_a_, POLLIN, 0}, pollfd{socket_b_, POLLIN, 0}, pollfd{wake_fd_, POLLIN, 0}};
        if (::ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) {
            return;
        }
        if (fds[2].revents != 0) {
            return;
        }
        Impairment settings;
        {
            std::lock_guard lock(mutex_);
            settings = impairment_;
            if (reseed_) {
                generator.seed(settings.seed != 0 ? settings.seed : random_u64());
                reseed_ = false;
            }
        }
        for (std::size_t direction = 0; direction < 2; ++direction) {
            if (fds[direction].revents == 0) {
                continue;
            }
            const auto& rule = direction == 0 ? settings.a_to_b : settings.b_to_a;
            for (;;) {
                ssize_t got = ::recv(inputs[direction], buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got <= 0) {
                    break;
                }
                // A link that loses everything is cut: nothing passes, address resolution included.
                const bool spared = rule.loss < 1.0 && is_neighbour_discovery(buffer.data(), static_cast<std::size_t>(got));
                if (rule.loss > 0 && !spared && std::uniform_real_distribution<double>(0.0, 1.0)(generator) < rule.loss) {
                    dropped_[direction].fetch_add(1);
                    continue;
                }
                auto hold = rule.delay;
                if (rule.jitter.count() > 0) {
                    hold += std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(
                        -rule.jitter.count(), rule.jitter.count())(generator));
                }
                auto arrived = Clock::now();
                auto due = arrived + std::max(hold, std::chrono::microseconds(0));
                auto& queue = held[direction];
                if (!queue.empty()) {
                    due = std::max(due, queue.back().due);
                }
                queue.push_back({due, std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got)});
            }
        }
    }
}

} // namespace vessa::lab
