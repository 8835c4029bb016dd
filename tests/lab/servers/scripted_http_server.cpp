#include "tests/lab/servers/scripted_http_server.hpp"

#include <functional>
#include <memory>
#include <type_traits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace vessa::lab {

namespace asio = boost::asio;
using asio::ip::tcp;

ScriptedReply http_reply(unsigned status, const std::vector<std::pair<std::string, std::string>>& headers,
    const std::string& body)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    return ScriptedReply{.pieces = {head + "\r\n" + body}};
}

std::string request_path(const std::string& head)
{
    const auto first_space = head.find(' ');
    if (first_space == std::string::npos) {
        return "";
    }
    const auto second_space = head.find(' ', first_space + 1);
    const std::string target =
        head.substr(first_space + 1, second_space == std::string::npos ? std::string::npos : second_space - first_space - 1);
    return target.substr(0, target.find('?'));
}

namespace {

constexpr std::size_t kLargestRequestHead = 65536;

template <class Stream>
asio::awaitable<void> serve(Stream& stream, tcp::socket& socket, std::function<ScriptedReply(const std::string&)> reply_for)
{
    const auto token = asio::as_tuple(asio::use_awaitable);
    asio::streambuf buffer(kLargestRequestHead);
    auto [error, size] = co_await asio::async_read_until(stream, buffer, "\r\n\r\n", token);
    if (error) {
        co_return;
    }
    const std::string head(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(size));
    const ScriptedReply reply = reply_for(head);
    asio::steady_timer timer(co_await asio::this_coro::executor);
    if (reply.silent) {
        // Held until the client gives up: a read that ends when the client closes.
        char sink[256];
        while (true) {
            auto [read_error, ignored] = co_await stream.async_read_some(asio::buffer(sink), token);
            if (read_error) {
                co_return;
            }
        }
    }
    bool first = true;
    for (const auto& piece : reply.pieces) {
        if (!first && reply.gap.count() > 0) {
            timer.expires_after(reply.gap);
            co_await timer.async_wait(token);
        }
        first = false;
        auto [write_error, written] = co_await asio::async_write(stream, asio::buffer(piece), token);
        if (write_error) {
            co_return;
        }
    }
    if (!reply.close_after) {
        char sink[256];
        while (true) {
            auto [read_error, ignored] = co_await stream.async_read_some(asio::buffer(sink), token);
            if (read_error) {
                co_return;
            }
        }
    }
    // A TLS stream says goodbye first; then the client reads the end of the stream.
    if constexpr (!std::is_same_v<Stream, tcp::socket>) {
        co_await stream.async_shutdown(token);
    }
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
}

} // namespace

ScriptedHttpServer::ScriptedHttpServer(std::string address, std::uint16_t port,
    std::map<std::string, ScriptedReply> replies, std::optional<TlsServerOptions> tls)
    : address_(std::move(address)), port_(port), replies_(std::move(replies)), tls_(std::move(tls))
{
}

ScriptedHttpServer::ScriptedHttpServer(std::string address, std::uint16_t port, Responder responder,
    std::optional<TlsServerOptions> tls)
    : address_(std::move(address)), port_(port), responder_(std::move(responder)), tls_(std::move(tls))
{
}

void ScriptedHttpServer::start(asio::io_context& io)
{
    if (tls_) {
        context_.emplace(asio::ssl::context::tls_server);
        context_->use_certificate_chain_file(tls_->credentials.certificate.string());
        context_->use_private_key_file(tls_->credentials.private_key.string(), asio::ssl::context::pem);
        SSL_CTX* native = context_->native_handle();
        if (tls_->min_version != 0) {
            SSL_CTX_set_min_proto_version(native, tls_->min_version);
        }
        if (tls_->max_version != 0) {
            SSL_CTX_set_max_proto_version(native, tls_->max_version);
        }
    }
    acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(address_), port_));
    accept();
}

void ScriptedHttpServer::accept()
{
    acceptor_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            {
                const std::lock_guard lock(mutex_);
                ++connections_;
            }
            auto reply_for = [this](const std::string& head) {
                const std::lock_guard lock(mutex_);
                requests_.push_back(head);
                if (responder_) {
                    return responder_(head);
                }
                const auto found = replies_.find(request_path(head));
                return found != replies_.end() ? found->second : http_reply(404, {{"Content-Length", "0"}});
            };
            auto executor = acceptor_->get_executor();
            if (context_) {
                auto stream = std::make_shared<asio::ssl::stream<tcp::socket>>(std::move(socket), *context_);
                asio::co_spawn(executor, [stream, reply_for]() -> asio::awaitable<void> {
                    auto [handshake_error] = co_await stream->async_handshake(asio::ssl::stream_base::server,
                        asio::as_tuple(asio::use_awaitable));
                    if (!handshake_error) {
                        co_await serve(*stream, stream->next_layer(), reply_for);
                    }
                }, asio::detached);
            } else {
                auto plain = std::make_shared<tcp::socket>(std::move(socket));
                asio::co_spawn(executor, [plain, reply_for]() -> asio::awaitable<void> {
                    co_await serve(*plain, *plain, reply_for);
                }, asio::detached);
            }
        }
        accept();
    });
}

std::vector<std::string> ScriptedHttpServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t ScriptedHttpServer::connections() const
{
    const std::lock_guard lock(mutex_);
    return connections_;
}

} // namespace vessa::lab
