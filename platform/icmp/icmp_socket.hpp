// IcmpSocket: one ICMP socket of one address family, the Linux ground under both echo paths (the
// blocking system echo and the asynchronous echo client).
//
// Three kinds exist. A raw socket (needs CAP_NET_RAW) sees every ICMP packet the host receives,
// IPv4 header included, and answers errors as ordinary packets; we pick our own echo identifier.
// A datagram ("ping") socket (allowed when the process's group lies in net.ipv4.ping_group_range)
// gets only the replies to its own identifier, which the kernel takes from the bound port, and
// errors only through the error queue (IP_RECVERR). A brokered socket is a channel to the ICMP
// helper (icmp_broker.hpp), for a process that may open neither: it sends what a raw socket
// would, with our identifier, and reads only the replies and errors that answer its own
// requests, or the helper's word that a request was not sent. Every arrival carries the kernel's
// receive time (SO_TIMESTAMPNS), so round trips do not include our own wake-up latency.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/file_descriptor.hpp"
#include "platform/base/ip_address.hpp"
#include "platform/base/monotonic_clock.hpp"
#include "platform/icmp/icmp_packet.hpp"

namespace vessa::platform {

enum class IcmpSocketKind : std::uint8_t { raw, datagram, brokered };

class IcmpBrokerChannel;

// Where a datagram socket's error-queue entry came from.
enum class ArrivalKind : std::uint8_t {
    // A packet read from the socket (echo reply, or an ICMP error on a raw socket).
    packet,
    // An ICMP error from the error queue of a datagram socket.
    queued_error,
    // Brokered: the request with this identifier and sequence was never sent (refused by the
    // helper, or by the kernel); `send_error` says why.
    not_sent,
};

struct IcmpArrival {
    ArrivalKind kind = ArrivalKind::packet;
    IcmpMessage message;
    // Kernel receive time on the wall clock; absent when the kernel gave none.
    std::optional<std::chrono::system_clock::time_point> kernel_time;
    // Brokered: when the helper sent the request, on the same clock.
    std::optional<std::chrono::system_clock::time_point> sent_time;
    // not_sent: the errno of the refusal (EMSGSIZE: larger than the local link allows).
    int send_error = 0;
    // Our own monotonic reading just after the message was read.
    Instant read_at;
};

enum class ReceiveStatus : std::uint8_t {
    // Nothing is waiting (EAGAIN).
    empty,
    // Something was read but it is no echo reply or quoted echo of ours to look at.
    skipped,
    arrived,
};

struct ReceiveResult {
    ReceiveStatus status = ReceiveStatus::empty;
    IcmpArrival arrival;
};

class IcmpSocket {
public:
    // Opens a non-blocking socket: raw when the process may open one, else datagram, else a
    // channel of the installed ICMP broker (icmp_broker.hpp), whose helper serves where the
    // system allows no datagram sockets. `only` restricts the kind. A datagram socket is bound to
    // `identifier` when it is free (0 lets the kernel choose). The error is the errno of the last
    // attempt the process made itself.
    static std::expected<IcmpSocket, int> open(IcmpFamily family, std::optional<IcmpSocketKind> only = std::nullopt,
        std::uint16_t identifier = 0);

    IcmpSocket(IcmpSocket&& other) noexcept;
    IcmpSocket& operator=(IcmpSocket&& other) noexcept;
    ~IcmpSocket();

    // What to wait on for arrivals.
    int native_handle() const;
    IcmpFamily family() const { return family_; }
    IcmpSocketKind kind() const { return kind_; }
    // Datagram socket: the identifier the kernel writes into every request (the bound port).
    // Raw and brokered sockets: 0, the caller chooses.
    std::uint16_t bound_identifier() const { return bound_identifier_; }

    // IPv4 only. Don't-fragment uses "probe" semantics: the packet leaves with DF set and is never
    // held back by a path MTU the kernel learned earlier, so every probe really reaches the wire
    // and a router on the path answers for itself. Without DF the kernel may fragment.
    std::expected<void, int> set_ttl(std::uint8_t ttl);
    std::expected<void, int> set_dont_fragment(bool on);

    // Raw IPv4 socket: lets the kernel pass over echo replies carrying another identifier, so
    // that many sockets open at once (a sweep) do not each wake up for every reply of the others.
    // ICMP errors still arrive whole. Other sockets: nothing to do.
    void accept_replies_for(std::uint16_t identifier);

    // Asks for receive and send queues of `bytes` each (the kernel caps them at
    // net.core.rmem_max and wmem_max).
    void enlarge_buffers(int bytes);

    // The smallest echo payload the socket sends: 0, or for a brokered socket the helper's
    // smallest (its mark fills the first bytes of every payload).
    std::size_t smallest_echo_payload() const;

    // Sends one ICMP message (header and payload). A brokered socket sends only echo requests,
    // which the helper builds again with a payload of its own of the same size, and `answer_wait`
    // tells the helper how long to look out for their answers; a payload under
    // smallest_echo_payload() fails with EINVAL before it reaches the helper. The error is the
    // errno; the helper's refusal comes later, as a not_sent arrival.
    std::expected<void, int> send_to(const IpAddress& destination, std::span<const std::byte> message,
        std::chrono::milliseconds answer_wait = std::chrono::seconds(30));

    // Makes room for messages of up to `bytes` (IP header included); longer ones are cut short.
    // Starts at 2048, enough for small echoes and any error about them.
    void set_receive_size(std::size_t bytes);

    // Reads one message without waiting, from the socket or from its error queue (which only
    // datagram sockets have).
    ReceiveResult receive(bool error_queue);

    // What a wait found: a message to read, and (datagram sockets) an entry in the error queue or
    // a pending error. Neither on time-out.
    struct Readiness {
        bool data = false;
        bool error = false;
    };

    // Waits until something can be read or the error queue holds an entry, at most `timeout`.
    Readiness wait_readable(std::chrono::milliseconds timeout);

private:
    IcmpSocket(int fd, IcmpFamily family, IcmpSocketKind kind);
    // The sockets the process may open itself: raw, then datagram.
    static std::expected<IcmpSocket, int> open_own(IcmpFamily family, std::optional<IcmpSocketKind> only,
        std::uint16_t identifier);
    static std::expected<IcmpSocket, int> open_brokered(IcmpFamily family);
    std::expected<void, int> send_brokered(const IpAddress& destination, std::span<const std::byte> message,
        std::chrono::milliseconds answer_wait);
    ReceiveResult receive_brokered();

    FileDescriptor fd_;
    IcmpFamily family_ = IcmpFamily::v4;
    IcmpSocketKind kind_ = IcmpSocketKind::raw;
    // Brokered: the channel (fd_ is unused).
    std::unique_ptr<IcmpBrokerChannel> channel_;
    std::uint16_t bound_identifier_ = 0;
    std::optional<std::uint8_t> ttl_;
    std::optional<bool> dont_fragment_;
    std::size_t receive_size_ = 2048;
    std::vector<std::byte> buffer_;
};

// The round trip of an answer to a request sent at `sent_wall` (wall clock) and `sent`
// (monotonic), in milliseconds: the kernel's receive time minus the send time (the helper's, for
// a brokered echo), as precise as the kernel's stamp. The monotonic interval up to our read
// bounds it and stands in when the wall clock was stepped in between or the kernel gave no stamp.
double round_trip_ms(const IcmpArrival& arrival, std::chrono::system_clock::time_point sent_wall, Instant sent);

// The text of an errno value ("Operation not permitted").
std::string errno_text(int error);

} // namespace vessa::platform
