#include "platform/icmp/icmp_socket.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/icmp/icmp_broker.hpp"

namespace vessa::platform {
namespace {

int set_int_option(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

int configure(int fd, IcmpFamily family, IcmpSocketKind kind)
{
    if (int error = set_int_option(fd, SOL_SOCKET, SO_TIMESTAMPNS, 1)) {
        return error;
    }
    if (family == IcmpFamily::v4 && kind == IcmpSocketKind::raw) {
        // A raw socket would otherwise wake up for every echo request the host sends or answers.
        icmp_filter filter{};
        filter.data = ~((1u << icmp_type::echo_reply_v4) | (1u << icmp_type::unreachable_v4)
            | (1u << icmp_type::source_quench_v4) | (1u << icmp_type::time_exceeded_v4)
            | (1u << icmp_type::parameter_problem_v4));
        if (::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
            return errno;
        }
        return 0;
    }
    if (family == IcmpFamily::v4) {
        if (int error = set_int_option(fd, SOL_IP, IP_RECVTTL, 1)) {
            return error;
        }
        return set_int_option(fd, SOL_IP, IP_RECVERR, 1);
    }
    if (kind == IcmpSocketKind::raw) {
        icmp6_filter filter{};
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(icmp_type::echo_reply_v6, &filter);
        if (::setsockopt(fd, SOL_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0) {
            return errno;
        }
    }
    return set_int_option(fd, SOL_IPV6, IPV6_RECVHOPLIMIT, 1);
}

// Binds a datagram socket to `identifier` (another socket may hold it: then any free one) and
// answers the identifier the kernel will use.
std::expected<std::uint16_t, int> bind_identifier(int fd, IcmpFamily family, std::uint16_t identifier)
{
    for (std::uint16_t wanted : {identifier, std::uint16_t{0}}) {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == IcmpFamily::v4) {
            auto* address = reinterpret_cast<sockaddr_in*>(&storage);
            address->sin_family = AF_INET;
            address->sin_port = htons(wanted);
            length = sizeof(sockaddr_in);
        } else {
            auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
            address->sin6_family = AF_INET6;
            address->sin6_port = htons(wanted);
            length = sizeof(sockaddr_in6);
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
            if (errno == EADDRINUSE && wanted != 0) {
                continue;
            }
            return std::unexpected(errno);
        }
        length = sizeof storage;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
            return std::unexpected(errno);
        }
        return family == IcmpFamily::v4 ? ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port)
                                        : ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    return std::unexpected(EADDRINUSE);
}

std::optional<IpAddress> address_of(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return IpAddress(Ipv4Address(ntohl(in->sin_addr.s_addr)));
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        Ipv6Address::bytes_type bytes;
        std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
        return IpAddress(Ipv6Address(bytes, in6->sin6_scope_id));
    }
    return std::nullopt;
}

socklen_t fill_sockaddr(const IpAddress& destination, sockaddr_storage& storage)
{
    storage = {};
    if (destination.is_v4()) {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(destination.to_v4().to_uint());
        return sizeof(sockaddr_in);
    }
    auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
    address->sin6_family = AF_INET6;
    const auto bytes = destination.to_v6().to_bytes();
    std::memcpy(&address->sin6_addr, bytes.data(), bytes.size());
    address->sin6_scope_id = destination.to_v6().scope_id();
    return sizeof(sockaddr_in6);
}

} // namespace

double round_trip_ms(const IcmpArrival& arrival, std::chrono::system_clock::time_point sent_wall, Instant sent)
{
    using Milliseconds = std::chrono::duration<double, std::milli>;
    const double read_bound = Milliseconds(arrival.read_at - sent).count();
    if (arrival.kernel_time) {
        const double kernel = Milliseconds(*arrival.kernel_time - arrival.sent_time.value_or(sent_wall)).count();
        if (kernel >= 0 && kernel <= read_bound + 1.0) {
            return kernel;
        }
    }
    return std::max(read_bound, 0.0);
}

std::string errno_text(int error)
{
    std::array<char, 256> text{};
    return ::strerror_r(error, text.data(), text.size());
}

std::expected<IcmpSocket, int> IcmpSocket::open(IcmpFamily family, std::optional<IcmpSocketKind> only,
    std::uint16_t identifier)
{
    if (only == IcmpSocketKind::brokered) {
        return open_brokered(family);
    }
    auto opened = open_own(family, only, identifier);
    if (opened || only) {
        return opened;
    }
    // Only a refusal for want of rights is the helper's to mend: a system without the family
    // (EAFNOSUPPORT) has no raw socket of it either.
    if (opened.error() != EACCES && opened.error() != EPERM) {
        return opened;
    }
    auto brokered = open_brokered(family);
    if (!brokered) {
        return opened;
    }
    return brokered;
}

std::expected<IcmpSocket, int> IcmpSocket::open_brokered(IcmpFamily family)
{
    const auto broker = installed_icmp_broker();
    if (!broker) {
        return std::unexpected(EPERM);
    }
    auto channel = broker->open_channel(family);
    if (!channel) {
        return std::unexpected(channel.error());
    }
    IcmpSocket socket(-1, family, IcmpSocketKind::brokered);
    socket.channel_ = std::move(*channel);
    return socket;
}

IcmpSocket::IcmpSocket(IcmpSocket&& other) noexcept = default;
IcmpSocket& IcmpSocket::operator=(IcmpSocket&& other) noexcept = default;
IcmpSocket::~IcmpSocket() = default;

int IcmpSocket::native_handle() const
{
    return channel_ ? channel_->native_handle() : fd_.get();
}

std::size_t IcmpSocket::smallest_echo_payload() const
{
    return channel_ ? broker::smallest_payload : 0;
}

std::expected<IcmpSocket, int> IcmpSocket::open_own(IcmpFamily family, std::optional<IcmpSocketKind> only,
    std::uint16_t identifier)
{
    int last_error = EPERM;
    for (IcmpSocketKind kind : {IcmpSocketKind::raw, IcmpSocketKind::datagram}) {
        if (only && *only != kind) {
            continue;
        }
        const int domain = family == IcmpFamily::v4 ? AF_INET : AF_INET6;
        const int type = static_cast<int>(kind == IcmpSocketKind::raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_NONBLOCK
            | SOCK_CLOEXEC;
        const int protocol = family == IcmpFamily::v4 ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6);
        const int fd = ::socket(domain, type, protocol);
        if (fd < 0) {
            last_error = errno;
            continue;
        }
        IcmpSocket socket(fd, family, kind);
        if (int error = configure(fd, family, kind)) {
            last_error = error;
            continue;
        }
        if (kind == IcmpSocketKind::datagram) {
            auto bound = bind_identifier(fd, family, identifier);
            if (!bound) {
                last_error = bound.error();
                continue;
            }
            socket.bound_identifier_ = *bound;
        }
        return socket;
    }
    return std::unexpected(last_error);
}

IcmpSocket::IcmpSocket(int fd, IcmpFamily family, IcmpSocketKind kind)
    : fd_(fd)
    , family_(family)
    , kind_(kind)
{
}

std::expected<void, int> IcmpSocket::set_ttl(std::uint8_t ttl)
{
    if (ttl_ == ttl) {
        return {};
    }
    if (channel_) {
        ttl_ = ttl;
        return {};
    }
    const int error = family_ == IcmpFamily::v4 ? set_int_option(fd_.get(), SOL_IP, IP_TTL, ttl)
                                                : set_int_option(fd_.get(), SOL_IPV6, IPV6_UNICAST_HOPS, ttl);
    if (error) {
        return std::unexpected(error);
    }
    ttl_ = ttl;
    return {};
}

std::expected<void, int> IcmpSocket::set_dont_fragment(bool on)
{
    if (dont_fragment_ == on) {
        return {};
    }
    if (channel_) {
        dont_fragment_ = on;
        return {};
    }
    // Probe rather than "do": with "do" the kernel refuses locally, with EMSGSIZE, every packet
    // larger than a path MTU it learned from an earlier answer, and no router is ever asked again.
    const int error = family_ == IcmpFamily::v4
        ? set_int_option(fd_.get(), SOL_IP, IP_MTU_DISCOVER, on ? IP_PMTUDISC_PROBE : IP_PMTUDISC_DONT)
        : set_int_option(fd_.get(), SOL_IPV6, IPV6_MTU_DISCOVER, on ? IPV6_PMTUDISC_PROBE : IPV6_PMTUDISC_DONT);
    if (error) {
        return std::unexpected(error);
    }
    dont_fragment_ = on;
    return {};
}

void IcmpSocket::accept_replies_for(std::uint16_t identifier)
{
    if (family_ != IcmpFamily::v4 || kind_ != IcmpSocketKind::raw) {
        return;
    }
    // X = length of the IP header; accept everything but echo replies of another identifier.
    sock_filter program[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp_type::echo_reply_v4, 0, 2),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffff'ffff),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // Without the filter the socket only works harder; the identifier is checked on every read.
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter);
}

void IcmpSocket::set_receive_size(std::size_t bytes)
{
    receive_size_ = bytes;
}

void IcmpSocket::enlarge_buffers(int bytes)
{
    if (channel_) {
        channel_->enlarge_queue(bytes);
        return;
    }
    set_int_option(fd_.get(), SOL_SOCKET, SO_RCVBUF, bytes);
    set_int_option(fd_.get(), SOL_SOCKET, SO_SNDBUF, bytes);
}

std::expected<void, int> IcmpSocket::send_to(const IpAddress& destination, std::span<const std::byte> message,
    std::chrono::milliseconds answer_wait)
{
    if (channel_) {
        return send_brokered(destination, message, answer_wait);
    }
    sockaddr_storage storage;
    const socklen_t length = fill_sockaddr(destination, storage);
    const auto sent = ::sendto(fd_.get(), message.data(), message.size(), MSG_DONTWAIT,
        reinterpret_cast<const sockaddr*>(&storage), length);
    if (sent < 0) {
        return std::unexpected(errno);
    }
    return {};
}

std::expected<void, int> IcmpSocket::send_brokered(const IpAddress& destination, std::span<const std::byte> message,
    std::chrono::milliseconds answer_wait)
{
    if (destination.is_v4() != (family_ == IcmpFamily::v4)) {
        return std::unexpected(EAFNOSUPPORT);
    }
    const std::uint8_t request_type = family_ == IcmpFamily::v4 ? icmp_type::echo_request_v4 : icmp_type::echo_request_v6;
    if (message.size() < icmp_header_size || std::to_integer<std::uint8_t>(message[0]) != request_type) {
        return std::unexpected(EINVAL);
    }
    if (message.size() - icmp_header_size > broker::largest_payload) {
        return std::unexpected(EMSGSIZE);
    }
    if (message.size() - icmp_header_size < broker::smallest_payload) {
        return std::unexpected(EINVAL);
    }
    const auto u16 = [&message](std::size_t at) {
        return static_cast<std::uint16_t>((std::to_integer<unsigned>(message[at]) << 8) | std::to_integer<unsigned>(message[at + 1]));
    };
    broker::EchoRequest request;
    request.family = family_ == IcmpFamily::v4 ? broker::Family::v4 : broker::Family::v6;
    if (destination.is_v4()) {
        const auto bytes = destination.to_v4().to_bytes();
        std::copy(bytes.begin(), bytes.end(), request.destination.begin());
    } else {
        const auto bytes = destination.to_v6().to_bytes();
        std::copy(bytes.begin(), bytes.end(), request.destination.begin());
        request.scope_id = static_cast<std::uint32_t>(destination.to_v6().scope_id());
    }
    request.identifier = u16(4);
    request.sequence = u16(6);
    request.payload_size = static_cast<std::uint16_t>(message.size() - icmp_header_size);
    request.ttl = ttl_.value_or(channel_->default_ttl(family_));
    request.dont_fragment = dont_fragment_.value_or(false);
    request.wait_ms = static_cast<std::uint32_t>(
        std::clamp<std::chrono::milliseconds::rep>(answer_wait.count(), 1, broker::longest_wait_ms));
    return channel_->send(request);
}

IcmpSocket::Readiness IcmpSocket::wait_readable(std::chrono::milliseconds timeout)
{
    pollfd entry{native_handle(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0)));
    if (ready <= 0) {
        return {};
    }
    return {(entry.revents & POLLIN) != 0, (entry.revents & POLLERR) != 0};
}

namespace {

std::optional<IpAddress> broker_address(broker::Family family, const broker::AddressBytes& bytes, std::uint32_t scope)
{
    if (family == broker::Family::v4) {
        return IpAddress(Ipv4Address(Ipv4Address::bytes_type{bytes[0], bytes[1], bytes[2], bytes[3]}));
    }
    if (family == broker::Family::v6) {
        Ipv6Address::bytes_type v6;
        std::copy(bytes.begin(), bytes.end(), v6.begin());
        return IpAddress(Ipv6Address(v6, scope));
    }
    return std::nullopt;
}

std::chrono::system_clock::time_point broker_time(const broker::WallTime& time)
{
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(time.seconds) + std::chrono::nanoseconds(time.nanoseconds)));
}

int refusal_errno(broker::Refusal refusal)
{
    switch (refusal) {
    case broker::Refusal::busy:
        return EAGAIN;
    case broker::Refusal::size:
        return EMSGSIZE;
    case broker::Refusal::unavailable:
        return EAFNOSUPPORT;
    // As a socket whose queue is full answers a sender that outruns it.
    case broker::Refusal::over_budget:
        return ENOBUFS;
    default:
        return EINVAL;
    }
}

} // namespace

ReceiveResult IcmpSocket::receive_brokered()
{
    ReceiveResult result;
    const auto answer = channel_->receive();
    if (!answer) {
        return result;
    }
    result.arrival.read_at = MonotonicClock::now();
    IcmpMessage& message = result.arrival.message;
    message.identifier = answer->identifier;
    message.sequence = answer->sequence;
    switch (answer->kind) {
    case broker::AnswerKind::echo_reply:
    case broker::AnswerKind::icmp_error:
        message.type = answer->icmp_type;
        message.code = answer->icmp_code;
        message.source = broker_address(answer->family, answer->source, answer->source_scope);
        message.ttl = answer->ttl;
        if (answer->kind == broker::AnswerKind::echo_reply) {
            message.data_size = answer->data_size;
        } else {
            message.quoted_destination = broker_address(answer->family, answer->destination, answer->destination_scope);
            message.next_hop_mtu = static_cast<std::uint16_t>(std::min<std::uint32_t>(answer->value, 0xffff));
        }
        if (answer->received) {
            result.arrival.kernel_time = broker_time(*answer->received);
        }
        if (answer->sent) {
            result.arrival.sent_time = broker_time(*answer->sent);
        }
        result.arrival.kind = ArrivalKind::packet;
        break;
    case broker::AnswerKind::refused:
        result.arrival.kind = ArrivalKind::not_sent;
        result.arrival.send_error = refusal_errno(answer->refusal.value_or(broker::Refusal::malformed));
        break;
    case broker::AnswerKind::send_failed:
        message.quoted_destination = broker_address(answer->family, answer->destination, answer->destination_scope);
        result.arrival.kind = ArrivalKind::not_sent;
        result.arrival.send_error = static_cast<int>(answer->value);
        break;
    case broker::AnswerKind::ready:
        result.status = ReceiveStatus::skipped;
        return result;
    }
    result.status = ReceiveStatus::arrived;
    return result;
}

ReceiveResult IcmpSocket::receive(bool error_queue)
{
    if (channel_) {
        return error_queue ? ReceiveResult{} : receive_brokered();
    }
    if (buffer_.size() < receive_size_) {
        buffer_.resize(receive_size_);
    }
    sockaddr_storage name{};
    alignas(cmsghdr) std::array<std::byte, 512> control{};
    iovec vector{buffer_.data(), buffer_.size()};
    msghdr header{};
    header.msg_name = &name;
    header.msg_namelen = sizeof name;
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    header.msg_control = control.data();
    header.msg_controllen = control.size();

    const auto length = ::recvmsg(fd_.get(), &header, MSG_DONTWAIT | (error_queue ? MSG_ERRQUEUE : 0));
    ReceiveResult result;
    if (length < 0) {
        // A datagram socket reports a pending ICMP error once through an ordinary read as well;
        // the error queue carries the details, so such a read is only passed over.
        result.status = (errno == EAGAIN || errno == EWOULDBLOCK) ? ReceiveStatus::empty : ReceiveStatus::skipped;
        return result;
    }
    result.arrival.read_at = MonotonicClock::now();
    const std::span<const std::byte> data(buffer_.data(), static_cast<std::size_t>(length));

    std::optional<std::uint8_t> ttl;
    const sock_extended_err* extended = nullptr;
    for (cmsghdr* message = CMSG_FIRSTHDR(&header); message != nullptr; message = CMSG_NXTHDR(&header, message)) {
        if (message->cmsg_level == SOL_SOCKET && message->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(message), sizeof stamp);
            result.arrival.kernel_time = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
        } else if ((message->cmsg_level == SOL_IP && message->cmsg_type == IP_TTL)
            || (message->cmsg_level == SOL_IPV6 && message->cmsg_type == IPV6_HOPLIMIT)) {
            int value = 0;
            std::memcpy(&value, CMSG_DATA(message), sizeof value);
            ttl = static_cast<std::uint8_t>(value);
        } else if ((message->cmsg_level == SOL_IP && message->cmsg_type == IP_RECVERR)
            || (message->cmsg_level == SOL_IPV6 && message->cmsg_type == IPV6_RECVERR)) {
            extended = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(message));
        }
    }

    if (error_queue) {
        if (extended == nullptr
            || (extended->ee_origin != SO_EE_ORIGIN_ICMP && extended->ee_origin != SO_EE_ORIGIN_ICMP6)) {
            result.status = ReceiveStatus::skipped;
            return result;
        }
        const auto ids = parse_own_echo_request(family_, data);
        if (!ids) {
            result.status = ReceiveStatus::skipped;
            return result;
        }
        IcmpMessage& message = result.arrival.message;
        message.type = extended->ee_type;
        message.code = extended->ee_code;
        message.identifier = ids->identifier;
        message.sequence = ids->sequence;
        message.quoted_destination = address_of(reinterpret_cast<const sockaddr*>(&name));
        const auto* offender = SO_EE_OFFENDER(extended);
        if (offender->sa_family != AF_UNSPEC) {
            message.source = address_of(offender);
        }
        if (message.type == icmp_type::unreachable_v4 && message.code == 4) {
            message.next_hop_mtu = static_cast<std::uint16_t>(std::min<std::uint32_t>(extended->ee_info, 0xffff));
        }
        result.arrival.kind = ArrivalKind::queued_error;
        result.status = ReceiveStatus::arrived;
        return result;
    }

    std::optional<IcmpMessage> parsed;
    if (family_ == IcmpFamily::v4 && kind_ == IcmpSocketKind::raw) {
        parsed = parse_ipv4_icmp_packet(data);
    } else {
        parsed = parse_icmp_echo_reply(family_, data);
        if (parsed) {
            parsed->source = address_of(reinterpret_cast<const sockaddr*>(&name));
            parsed->ttl = ttl;
        }
    }
    if (!parsed) {
        result.status = ReceiveStatus::skipped;
        return result;
    }
    result.arrival.message = *parsed;
    result.arrival.kind = ArrivalKind::packet;
    result.status = ReceiveStatus::arrived;
    return result;
}

} // namespace vessa::platform
