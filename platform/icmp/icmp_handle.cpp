#include "platform/icmp/icmp_handle.hpp"

#include <cerrno>
#include <vector>

#include "platform/base/random.hpp"

namespace vessa::platform {
namespace {

using std::chrono::milliseconds;

bool answers_request(const IcmpArrival& arrival, Ipv4Address destination, std::uint16_t identifier,
    std::uint16_t sequence)
{
    const IcmpMessage& message = arrival.message;
    if (message.identifier != identifier || message.sequence != sequence) {
        return false;
    }
    const IpAddress wanted(destination);
    if (arrival.kind != ArrivalKind::not_sent && message.is_echo_reply()) {
        return message.source == wanted;
    }
    return !message.quoted_destination || *message.quoted_destination == wanted;
}

} // namespace

IpStatus ip_status_of(std::uint8_t type, std::uint8_t code)
{
    switch (type) {
    case icmp_type::echo_reply_v4:
        return IpStatus::success;
    case icmp_type::unreachable_v4:
        switch (code) {
        case 0: // net
        case 6: // net unknown
        case 9: // net administratively prohibited
        case 11: // net unreachable for the type of service
            return IpStatus::dest_net_unreachable;
        case 2:
            return IpStatus::dest_prot_unreachable;
        case 3:
            return IpStatus::dest_port_unreachable;
        case 4:
            return IpStatus::packet_too_big;
        case 5:
            return IpStatus::bad_route;
        default: // host, host unknown, isolated, prohibited, filtered, precedence
            return IpStatus::dest_host_unreachable;
        }
    case icmp_type::time_exceeded_v4:
        return code == 0 ? IpStatus::ttl_expired_transit : IpStatus::ttl_expired_reassembly;
    case icmp_type::parameter_problem_v4:
        return IpStatus::parameter_problem;
    case icmp_type::source_quench_v4:
        return IpStatus::source_quench;
    default:
        return IpStatus::general_failure;
    }
}

IcmpHandle::IcmpHandle(IcmpSocket socket)
    : socket_(std::move(socket))
    , identifier_(socket_.kind() == IcmpSocketKind::datagram ? socket_.bound_identifier() : random_u16())
    , next_sequence_(random_u16())
{
    socket_.accept_replies_for(identifier_);
}

SystemEchoReply IcmpHandle::send_echo(Ipv4Address destination, std::span<const std::byte> payload,
    const EchoRequestOptions& options, milliseconds timeout)
{
    SystemEchoReply reply;
    if (options.ttl && !socket_.set_ttl(*options.ttl)) {
        reply.status = IpStatus::general_failure;
        return reply;
    }
    if (!socket_.set_dont_fragment(options.dont_fragment)) {
        reply.status = IpStatus::general_failure;
        return reply;
    }
    // The reply repeats the payload behind at most 60 bytes of IP header; an error quotes less.
    socket_.set_receive_size(std::max<std::size_t>(payload.size() + 8 + 60, 2048));
    const std::uint16_t sequence = next_sequence_++;
    const auto request = build_echo_request(IcmpFamily::v4, identifier_, sequence, payload);

    const auto sent_wall = std::chrono::system_clock::now();
    const Instant sent = MonotonicClock::now();
    if (auto result = socket_.send_to(IpAddress(destination), request, timeout); !result) {
        reply.status = result.error() == EMSGSIZE ? IpStatus::packet_too_big : IpStatus::general_failure;
        return reply;
    }

    // The answer needs at least a round trip, so the first thing after the send is the wait; the
    // error queue is read only when the wait says it holds something. Every needless read is a
    // system call per echo.
    const Instant deadline = sent + timeout;
    const bool has_error_queue = socket_.kind() == IcmpSocketKind::datagram;
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - MonotonicClock::now());
        if (left <= milliseconds::zero()) {
            reply.status = IpStatus::request_timed_out;
            return reply;
        }
        const auto ready = socket_.wait_readable(left);
        for (bool error_queue : {true, false}) {
            // A pending error also shows on the ordinary read, which clears it.
            const bool worth_reading = error_queue ? has_error_queue && ready.error : ready.data || ready.error;
            if (!worth_reading) {
                continue;
            }
            for (;;) {
                const ReceiveResult received = socket_.receive(error_queue);
                if (received.status == ReceiveStatus::empty) {
                    break;
                }
                if (received.status == ReceiveStatus::skipped
                    || !answers_request(received.arrival, destination, identifier_, sequence)) {
                    continue;
                }
                const IcmpMessage& message = received.arrival.message;
                if (received.arrival.kind == ArrivalKind::not_sent) {
                    // As the send of a socket of our own would have failed.
                    reply.status = received.arrival.send_error == EMSGSIZE ? IpStatus::packet_too_big
                                                                           : IpStatus::general_failure;
                    return reply;
                }
                // An answer the kernel received after the time-out, read late on a busy machine,
                // is a time-out as the network saw it.
                const double round_trip = round_trip_ms(received.arrival, sent_wall, sent);
                if (round_trip > std::chrono::duration<double, std::milli>(timeout).count()) {
                    continue;
                }
                reply.reply_count = 1;
                reply.status = ip_status_of(message.type, message.code);
                if (message.source && message.source->is_v4()) {
                    reply.address = message.source->to_v4();
                }
                reply.round_trip_ms = round_trip;
                reply.data_size = message.is_echo_reply() ? message.data_size : 0;
                reply.ttl = message.ttl.value_or(0);
                reply.next_hop_mtu = message.next_hop_mtu;
                return reply;
            }
        }
    }
}

std::expected<IcmpHandle, std::string> open_icmp_handle()
{
    // A datagram socket first: the kernel hands it only the answers to its own identifier. A raw
    // socket sees every reply on the host and needs a socket filter against them, and compiling
    // that filter costs more than the whole echo; so raw only where datagram sockets are refused,
    // and the ICMP helper's channel where the process may open neither.
    auto socket = IcmpSocket::open(IcmpFamily::v4, IcmpSocketKind::datagram);
    if (socket) {
        return IcmpHandle(std::move(*socket));
    }
    for (IcmpSocketKind kind : {IcmpSocketKind::raw, IcmpSocketKind::brokered}) {
        if (auto other = IcmpSocket::open(IcmpFamily::v4, kind)) {
            return IcmpHandle(std::move(*other));
        }
    }
    // The datagram socket's refusal is the one an ordinary user meets.
    return std::unexpected("couldn't open the ICMP handle (" + errno_text(socket.error()) + ")");
}

} // namespace vessa::platform
