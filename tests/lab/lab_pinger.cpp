#include "tests/lab/lab_pinger.hpp"

#include "tests/lab/lab_error.hpp"

#include "platform/base/random.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vessa::lab {

namespace {

constexpr std::size_t payload_size = 56;

std::uint16_t checksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t index = 0; index + 1 < size; index += 2) {
        sum += static_cast<std::uint32_t>(data[index] << 8 | data[index + 1]);
    }
    if (size % 2 != 0) {
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

std::uint16_t read16(const std::uint8_t* data)
{
    return static_cast<std::uint16_t>(data[0] << 8 | data[1]);
}

} // namespace

LabPinger::LabPinger() : identifier_(random_u16())
{
    socket_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (socket_ < 0) {
        throw_system_error("cannot open a raw ICMP socket");
    }
    int on = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

LabPinger::~LabPinger()
{
    ::close(socket_);
}

void LabPinger::send(const std::string& destination, std::uint16_t sequence, int ttl)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, destination.c_str(), &address.sin_addr) != 1) {
        throw LabError("not an IPv4 address: " + destination);
    }
    if (::setsockopt(socket_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
        throw_system_error("cannot set the TTL");
    }
    std::array<std::uint8_t, 8 + payload_size> packet{};
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<std::uint8_t>(identifier_ >> 8);
    packet[5] = static_cast<std::uint8_t>(identifier_);
    packet[6] = static_cast<std::uint8_t>(sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(sequence);
    for (std::size_t index = 8; index < packet.size(); ++index) {
        packet[index] = static_cast<std::uint8_t>(index);
    }
    std::uint16_t sum = checksum(packet.data(), packet.size());
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum);
    if (::sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        throw_system_error("cannot send an echo to " + destination);
    }
}

std::optional<LabPinger::Received> LabPinger::receive(std::chrono::steady_clock::time_point deadline)
{
    std::array<std::uint8_t, 2048> buffer{};
    std::array<char, 256> control{};
    for (;;) {
        auto left = std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now()),
            std::chrono::nanoseconds(0));
        timespec wait{static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
        pollfd waiting{socket_, POLLIN, 0};
        int ready = ::ppoll(&waiting, 1, &wait, nullptr);
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        sockaddr_in from{};
        iovec part{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        ssize_t got = ::recvmsg(socket_, &message, 0);
        if (got <= 0) {
            continue;
        }
        auto stamp = std::chrono::system_clock::now();
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                timespec kernel{};
                std::memcpy(&kernel, CMSG_DATA(header), sizeof kernel);
                stamp = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(kernel.tv_sec) + std::chrono::nanoseconds(kernel.tv_nsec)));
            }
        }
        // A raw socket hands over the IP header too.
        const std::uint8_t* data = buffer.data();
        std::size_t size = static_cast<std::size_t>(got);
        std::size_t header_size = static_cast<std::size_t>(data[0] & 0x0f) * 4;
        if (size < header_size + 8) {
            continue;
        }
        const std::uint8_t* icmp = data + header_size;
        std::size_t icmp_size = size - header_size;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        if (icmp[0] == ICMP_ECHOREPLY && read16(icmp + 4) == identifier_) {
            return Received{EchoAnswer::Kind::reply, read16(icmp + 6), text, stamp};
        }
        if (icmp[0] != ICMP_TIME_EXCEEDED && icmp[0] != ICMP_DEST_UNREACH) {
            continue;
        }
        // An error quotes the IP header and the first 8 bytes of our echo.
        const std::uint8_t* quoted = icmp + 8;
        std::size_t quoted_size = icmp_size - 8;
        if (quoted_size < 20) {
            continue;
        }
        std::size_t quoted_header = static_cast<std::size_t>(quoted[0] & 0x0f) * 4;
        if (quoted_size < quoted_header + 8 || quoted[9] != IPPROTO_ICMP) {
            continue;
        }
        const std::uint8_t* echo = quoted + quoted_header;
        if (echo[0] != ICMP_ECHO || read16(echo + 4) != identifier_) {
            continue;
        }
        auto kind = icmp[0] == ICMP_TIME_EXCEEDED ? EchoAnswer::Kind::time_exceeded : EchoAnswer::Kind::unreachable;
        return Received{kind, read16(echo + 6), text, stamp};
    }
}

EchoAnswer LabPinger::echo(const std::string& destination, int ttl, std::chrono::milliseconds timeout)
{
    std::uint16_t sequence = next_sequence_++;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto sent = std::chrono::system_clock::now();
    send(destination, sequence, ttl);
    while (auto received = receive(deadline)) {
        if (received->sequence == sequence) {
            return {received->kind, received->from,
                std::chrono::duration_cast<std::chrono::microseconds>(received->stamp - sent)};
        }
    }
    return {};
}

std::vector<EchoAnswer> LabPinger::echo_burst(const std::string& destination, int count,
    std::chrono::microseconds interval, std::chrono::milliseconds timeout, int ttl,
    const std::function<bool(std::size_t missing)>& enough)
{
    std::map<std::uint16_t, std::size_t> pending; // sequence -> index
    std::vector<std::chrono::system_clock::time_point> sent_at(static_cast<std::size_t>(count));
    std::vector<EchoAnswer> answers(static_cast<std::size_t>(count));
    auto note = [&](const Received& received) {
        auto found = pending.find(received.sequence);
        if (found != pending.end()) {
            answers[found->second] = {received.kind, received.from,
                std::chrono::duration_cast<std::chrono::microseconds>(received.stamp - sent_at[found->second])};
            pending.erase(found);
        }
    };
    auto next_send = std::chrono::steady_clock::now();
    for (std::size_t index = 0; index < sent_at.size(); ++index) {
        while (auto received = receive(next_send)) {
            note(*received);
        }
        std::uint16_t sequence = next_sequence_++;
        pending[sequence] = index;
        sent_at[index] = std::chrono::system_clock::now();
        send(destination, sequence, ttl);
        next_send += interval;
    }
    // `enough` is asked between answers and every 50 ms while none comes.
    constexpr std::chrono::milliseconds enough_poll{50};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pending.empty() && !(enough && enough(pending.size()))) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            break;
        }
        if (auto received = receive(enough ? std::min(deadline, now + enough_poll) : deadline)) {
            note(*received);
        }
    }
    return answers;
}

} // namespace vessa::lab
