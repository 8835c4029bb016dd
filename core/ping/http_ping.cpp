#include "core/ping/http_ping.hpp"

// g++ 12 inlines one coroutine frame into another and then pairs Asio's frame allocator with the
// wrong deallocation in its analysis (a false report; the frames are allocated and freed by the
// same class).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/common/clock.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Milliseconds = std::chrono::duration<double, std::milli>;

asio::awaitable<std::optional<tcp::socket>> connect_port_80(const IpAddress& address)
{
    tcp::socket socket(co_await asio::this_coro::executor);
    const auto connected = co_await with_time_limit(http_ping_time_limit,
        socket.async_connect({address, http_ping_port}, asio::as_tuple(asio::use_awaitable)));
    if (!connected || std::get<0>(*connected)) {
        co_return std::nullopt;
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    co_return std::move(socket);
}

// Writes the request and collects the answer head; answers the time to the first byte.
asio::awaitable<std::optional<double>> exchange(tcp::socket& socket, const std::string& request, Instant start)
{
    auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(request),
        asio::as_tuple(asio::use_awaitable));
    if (write_error) {
        co_return std::nullopt;
    }
    std::string head;
    std::optional<double> first_byte;
    for (;;) {
        std::array<char, http_ping_read_size> chunk{};
        auto [read_error, got] = co_await socket.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
        if (read_error || got == 0) {
            co_return std::nullopt;
        }
        if (!first_byte) {
            first_byte = Milliseconds(MonotonicClock::now() - start).count();
        }
        head.append(chunk.data(), got);
        if (head.find("\r\n\r\n") != std::string::npos || head.size() > http_ping_head_limit) {
            co_return first_byte;
        }
    }
}

} // namespace

std::string http_ping_request(const IpAddress& address)
{
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return "HEAD / HTTP/1.1\r\nHost: " + host + "\r\nConnection: keep-alive\r\n\r\n";
}

asio::awaitable<std::optional<double>> http_ping(HttpPingTarget& target)
{
    if (!target.connection) {
        target.connection = co_await connect_port_80(target.address);
        if (!target.connection) {
            co_return std::nullopt;
        }
    }
    const std::string request = http_ping_request(target.address);
    const Instant start = MonotonicClock::now();
    const auto outcome = co_await with_time_limit(http_ping_time_limit, exchange(*target.connection, request, start));
    if (outcome && *outcome) {
        co_return *outcome;
    }
    // A failed or late exchange leaves the connection in an unknown state: the next call
    // starts afresh.
    boost::system::error_code ignored;
    target.connection->close(ignored);
    target.connection.reset();
    co_return std::nullopt;
}

} // namespace vessa
