#include "core/dns/server_exchange.hpp"

#include <array>
#include <cerrno>

#include <boost/asio/ip/udp.hpp>
#include <poll.h>
#include <sys/socket.h>

#include "platform/base/file_descriptor.hpp"

namespace vessa {

namespace {

using ExchangeClock = std::chrono::steady_clock;

// The largest DNS message, and so the receive buffer and the cap of a TCP answer.
constexpr std::size_t kLargestDnsMessage = 65'535;
constexpr std::size_t kDnsHeaderSize = 12;

using SocketAddress = boost::asio::ip::udp::endpoint;

// A socket of `type` for the server's family, bound to its source address when one is set.
FileDescriptor socket_for(const NameServer& server, int type)
{
    const int family = server.address.is_v4() ? AF_INET : AF_INET6;
    FileDescriptor socket(::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid() || server.source.is_unspecified()) {
        return socket;
    }
    const SocketAddress source(server.source, 0);
    if (source.protocol().family() != family || ::bind(socket.get(), source.data(), source.size()) != 0) {
        return FileDescriptor();
    }
    return socket;
}

// Waits until `socket` is ready for `events` or `deadline` passes; true when ready.
bool wait_for(int socket, short events, ExchangeClock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ExchangeClock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd polled{socket, events, 0};
        const int ready = ::poll(&polled, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool carries_id(std::span<const std::uint8_t> message, std::span<const std::uint8_t> query)
{
    return message.size() >= kDnsHeaderSize && message[0] == query[0] && message[1] == query[1];
}

bool truncated(std::span<const std::uint8_t> message)
{
    return (message[2] & 0x02) != 0;
}

std::optional<std::vector<std::uint8_t>> udp_exchange(const NameServer& server, std::span<const std::uint8_t> query,
    const ServerExchangeLimits& limits)
{
    const FileDescriptor socket = socket_for(server, SOCK_DGRAM);
    const SocketAddress destination(server.address, server.port);
    // Connected, so that only the server's own datagrams arrive.
    if (!socket.valid() || ::connect(socket.get(), destination.data(), destination.size()) != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(kLargestDnsMessage);
    for (int attempt = 0; attempt < limits.udp_attempts; ++attempt) {
        if (::send(socket.get(), query.data(), query.size(), 0) != static_cast<ssize_t>(query.size())) {
            return std::nullopt;
        }
        const auto deadline = ExchangeClock::now() + limits.wait;
        while (wait_for(socket.get(), POLLIN, deadline)) {
            const ssize_t size = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
            if (size < 0 && errno != EAGAIN && errno != EINTR) {
                return std::nullopt; // refused: nothing listens there
            }
            if (size > 0 && carries_id(std::span(buffer.data(), static_cast<std::size_t>(size)), query)) {
                buffer.resize(static_cast<std::size_t>(size));
                return buffer;
            }
        }
    }
    return std::nullopt;
}

// Moves all of `bytes` through `step` (send or receive), waiting for the socket in between.
template <class Step>
bool move_all(int socket, short events, std::span<std::uint8_t> bytes, ExchangeClock::time_point deadline, Step step)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!wait_for(socket, events, deadline)) {
            return false;
        }
        const ssize_t moved = step(socket, bytes.data() + done, bytes.size() - done);
        if (moved == 0 || (moved < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        done += moved > 0 ? static_cast<std::size_t>(moved) : 0;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> tcp_exchange(const NameServer& server, std::span<const std::uint8_t> query,
    const ServerExchangeLimits& limits)
{
    const auto deadline = ExchangeClock::now() + limits.wait;
    const FileDescriptor socket = socket_for(server, SOCK_STREAM);
    const SocketAddress destination(server.address, server.port);
    if (!socket.valid()) {
        return std::nullopt;
    }
    if (::connect(socket.get(), destination.data(), destination.size()) != 0) {
        int error = 0;
        socklen_t length = sizeof error;
        if (errno != EINPROGRESS || !wait_for(socket.get(), POLLOUT, deadline)
            || ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return std::nullopt;
        }
    }
    std::vector<std::uint8_t> framed{static_cast<std::uint8_t>(query.size() >> 8), static_cast<std::uint8_t>(query.size())};
    framed.insert(framed.end(), query.begin(), query.end());
    const auto send_step = [](int fd, std::uint8_t* data, std::size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL); };
    const auto receive_step = [](int fd, std::uint8_t* data, std::size_t size) { return ::recv(fd, data, size, 0); };
    std::array<std::uint8_t, 2> length{};
    if (!move_all(socket.get(), POLLOUT, framed, deadline, send_step)
        || !move_all(socket.get(), POLLIN, length, deadline, receive_step)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> answer(static_cast<std::size_t>(length[0]) << 8 | length[1]);
    if (!move_all(socket.get(), POLLIN, answer, deadline, receive_step) || !carries_id(answer, query)) {
        return std::nullopt;
    }
    return answer;
}

} // namespace

std::optional<std::vector<std::uint8_t>> exchange_with_name_server(const NameServer& server,
    std::span<const std::uint8_t> query, ServerExchangeLimits limits)
{
    if (query.size() < kDnsHeaderSize || query.size() > kLargestDnsMessage) {
        return std::nullopt;
    }
    auto answer = udp_exchange(server, query, limits);
    if (answer && truncated(*answer)) {
        return tcp_exchange(server, query, limits);
    }
    return answer;
}

} // namespace vessa
