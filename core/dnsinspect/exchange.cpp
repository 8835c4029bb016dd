#include "core/dnsinspect/exchange.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <openssl/err.h>

#include "core/common/address_text.hpp"
#include "core/dnsinspect/message_codec.hpp"
#include "core/net/source_address.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/tls/tls_configs.hpp"

namespace vessa::dnsinspect {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

std::vector<std::uint8_t> framed(std::span<const std::uint8_t> query)
{
    std::vector<std::uint8_t> out;
    out.reserve(query.size() + 2);
    put_length_prefix(out, query.size());
    out.insert(out.end(), query.begin(), query.end());
    return out;
}

// Writes the framed query and reads the framed answer over any connected stream.
template <class Stream>
asio::awaitable<Answer> framed_exchange(Stream& stream, std::span<const std::uint8_t> query)
{
    const auto message = framed(query);
    auto [write_error, written] = co_await asio::async_write(stream, asio::buffer(message), kNoThrow);
    if (write_error) {
        co_return std::unexpected(inspect_io_error("io", write_error.message()));
    }
    std::array<std::uint8_t, 2> length{};
    auto [length_error, length_read] = co_await asio::async_read(stream, asio::buffer(length), kNoThrow);
    if (length_error) {
        co_return std::unexpected(inspect_io_error("io", length_error.message()));
    }
    std::vector<std::uint8_t> answer(static_cast<std::size_t>(length[0]) << 8 | length[1]);
    auto [answer_error, answer_read] = co_await asio::async_read(stream, asio::buffer(answer), kNoThrow);
    if (answer_error) {
        co_return std::unexpected(inspect_io_error("io", answer_error.message()));
    }
    co_return answer;
}

// Datagrams until one carries the id; the caller bounds the wait.
asio::awaitable<Answer> receive_matching(udp::socket& socket, std::uint16_t id)
{
    std::vector<std::uint8_t> buffer(kMaxDnsMessage);
    for (;;) {
        auto [error, size] = co_await socket.async_receive(asio::buffer(buffer), kNoThrow);
        if (error) {
            co_return std::unexpected(inspect_io_error("io", error.message()));
        }
        if (size < 2 || ((static_cast<std::uint16_t>(buffer[0]) << 8) | buffer[1]) != id) {
            continue; // not the answer: keep waiting for the rest of the time
        }
        buffer.resize(size);
        co_return buffer;
    }
}

// What OpenSSL says went wrong in a handshake, with the verification result when that was it.
std::string tls_failure_text(asio::ssl::stream<tcp::socket>& stream, const boost::system::error_code& error)
{
    const long verify = SSL_get_verify_result(stream.native_handle());
    if (verify != X509_V_OK) {
        return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
    }
    return error.message();
}

asio::awaitable<Answer> dot_exchange(tcp::endpoint server, std::span<const std::uint8_t> query)
{
    const auto config = dot_tls_config();
    asio::ssl::stream<tcp::socket> stream(co_await asio::this_coro::executor, *config);
    auto [connect_error] = co_await stream.next_layer().async_connect(server, kNoThrow);
    if (connect_error) {
        co_return std::unexpected(inspect_io_error("connect_failed", connect_error.message()));
    }
    // The certificate must be issued for the address itself: no name is involved.
    if (!prepare_client_connection(stream.native_handle(), address_text(server.address()))) {
        co_return std::unexpected(inspect_io_error("tls_failed", "cannot check the certificate against the address"));
    }
    auto [handshake_error] = co_await stream.async_handshake(asio::ssl::stream_base::client, kNoThrow);
    if (handshake_error) {
        co_return std::unexpected(inspect_io_error("tls_failed", tls_failure_text(stream, handshake_error)));
    }
    auto answer = co_await framed_exchange(stream, query);
    co_return answer;
}

asio::awaitable<Answer> udp_exchange(udp::endpoint server, std::span<const std::uint8_t> query, std::uint16_t id,
    std::chrono::milliseconds limit)
{
    udp::socket socket(co_await asio::this_coro::executor);
    boost::system::error_code error;
    const auto local = net::local_address_for(server.address());
    socket.open(local.protocol(), error);
    if (!error) {
        socket.bind(local, error);
    }
    if (error) {
        co_return std::unexpected(inspect_io_error("io", error.message()));
    }
    socket.connect(server, error);
    if (error) {
        co_return std::unexpected(inspect_io_error("connect_failed", error.message()));
    }
    auto [send_error, sent] = co_await socket.async_send(asio::buffer(query.data(), query.size()), kNoThrow);
    if (send_error) {
        co_return std::unexpected(inspect_io_error("io", send_error.message()));
    }
    auto answer = co_await with_time_limit(limit, receive_matching(socket, id));
    if (!answer) {
        co_return std::unexpected(InspectError{"timeout", std::nullopt});
    }
    co_return std::move(*answer);
}

} // namespace

InspectError inspect_io_error(std::string code, const std::string& system_text)
{
    return InspectError{std::move(code), system_text};
}

InspectError inspect_http_error(std::string code, const std::string& client_text)
{
    return InspectError{std::move(code), client_text};
}

InspectError inspect_status_error(long status)
{
    return InspectError{"http_status", std::to_string(status)};
}

asio::awaitable<Answer> udp_query(udp::endpoint server, std::span<const std::uint8_t> query, std::uint16_t id,
    std::chrono::milliseconds limit)
{
    auto answer = co_await udp_exchange(server, query, id, limit);
    co_return answer;
}

asio::awaitable<Answer> tcp_query(tcp::endpoint server, std::span<const std::uint8_t> query)
{
    tcp::socket socket(co_await asio::this_coro::executor);
    auto [connect_error] = co_await socket.async_connect(server, kNoThrow);
    if (connect_error) {
        co_return std::unexpected(inspect_io_error("connect_failed", connect_error.message()));
    }
    auto answer = co_await framed_exchange(socket, query);
    co_return answer;
}

asio::awaitable<Answer> tcp_query_with_timeout(std::chrono::milliseconds limit, tcp::endpoint server,
    std::span<const std::uint8_t> query)
{
    auto answer = co_await with_time_limit(limit, tcp_query(server, query));
    if (!answer) {
        co_return std::unexpected(InspectError{"timeout", std::nullopt});
    }
    co_return std::move(*answer);
}

asio::awaitable<Answer> dot_query(std::chrono::milliseconds limit, tcp::endpoint server,
    std::span<const std::uint8_t> query)
{
    auto answer = co_await with_time_limit(limit, dot_exchange(server, query));
    if (!answer) {
        co_return std::unexpected(InspectError{"timeout", std::nullopt});
    }
    co_return std::move(*answer);
}

} // namespace vessa::dnsinspect
