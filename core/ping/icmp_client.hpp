// IcmpClient: the asynchronous ICMP echo client of one address family, created once at start and
// shared by every probe of the program (the monitor probes all its targets at once through it).
//
// One socket serves every echo. A single receiver reads whatever arrives and hands each echo
// reply to the one echo waiting for its identifier and sequence from that address; a second
// echo that would carry the same identifier and sequence while the first is still waiting gets
// the next free sequence instead, so two echoes in flight can never take each other's reply.
// A datagram ("ping") socket has one identifier, the bound port, which the kernel writes into
// every request; on a raw socket the caller's identifier goes on the wire.
//
// Round trips run from just before the send to the kernel's receive time of the reply, so the
// time the runtime takes to wake the waiting echo is not counted.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "core/common/address.hpp"
#include "platform/icmp/icmp_socket.hpp"

namespace vessa {

struct IcmpClientReply {
    double round_trip_ms = 0;
    IpAddress from;
    std::uint32_t data_size = 0;
    std::optional<std::uint8_t> ttl;
};

enum class IcmpClientError : std::uint8_t { timeout, send_failed, closed };

class IcmpClient : public std::enable_shared_from_this<IcmpClient> {
public:
    // A client on a new socket of `family` (raw when allowed, else datagram; `only` restricts
    // the kind). The error is the errno of the socket that could not be opened.
    static std::expected<std::shared_ptr<IcmpClient>, int> create(const boost::asio::any_io_executor& executor,
        platform::IcmpFamily family, std::optional<platform::IcmpSocketKind> only = std::nullopt);

    IcmpClient(const IcmpClient&) = delete;
    IcmpClient& operator=(const IcmpClient&) = delete;
    ~IcmpClient();

    // Sends one echo request to `destination` and waits up to `timeout` for its reply.
    boost::asio::awaitable<std::expected<IcmpClientReply, IcmpClientError>> ping(IpAddress destination,
        std::uint16_t identifier, std::uint16_t sequence, std::span<const std::byte> payload,
        std::chrono::nanoseconds timeout);

    // Ends every waiting echo with `closed`; later echoes fail at once.
    void close();

    platform::IcmpFamily family() const { return socket_.family(); }
    platform::IcmpSocketKind kind() const { return socket_.kind(); }
    // Echoes waiting for their reply right now.
    std::size_t waiting() const;

private:
    struct Waiter;

    IcmpClient(const boost::asio::any_io_executor& executor, platform::IcmpSocket socket);
    void start_receiving();
    void read_all();

    platform::IcmpSocket socket_;
    boost::asio::posix::stream_descriptor descriptor_;
    // Serialises readers: the receiver and the check that follows each re-arming of its wait.
    std::mutex read_mutex_;
    mutable std::mutex waiters_mutex_;
    std::map<std::uint32_t, std::shared_ptr<Waiter>> waiters_;
    bool closed_ = false;
};

} // namespace vessa
