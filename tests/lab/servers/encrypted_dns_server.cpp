#include "tests/lab/servers/encrypted_dns_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <openssl/ssl.h>

#include <array>
#include <vector>

namespace vessa::lab {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

// Servers pick "dot" when the client offers it, as resolvers do.
int select_dot(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
    unsigned int in_length, void*)
{
    static const unsigned char kDot[] = {3, 'd', 'o', 't'};
    unsigned char* selected = nullptr;
    if (SSL_select_next_proto(&selected, out_length, kDot, sizeof kDot, in, in_length) != OPENSSL_NPN_NEGOTIATED) {
        return SSL_TLSEXT_ERR_NOACK;
    }
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

} // namespace

EncryptedDnsServer::EncryptedDnsServer(ServerCredentials credentials, std::string address, FakeDnsServer& zone)
    : credentials_(std::move(credentials)), address_(std::move(address)), zone_(zone)
{
}

void EncryptedDnsServer::start(asio::io_context& io)
{
    io_ = &io;
    for (auto* context : {&tls_context_, &https_context_}) {
        context->use_certificate_chain_file(credentials_.certificate.string());
        context->use_private_key_file(credentials_.private_key.string(), asio::ssl::context::pem);
    }
    SSL_CTX_set_alpn_select_cb(tls_context_.native_handle(), &select_dot, nullptr);
    const auto address = asio::ip::make_address(address_);
    tls_acceptor_.emplace(io, tcp::endpoint(address, 853));
    https_acceptor_.emplace(io, tcp::endpoint(address, 443));
    accept(*tls_acceptor_, false);
    accept(*https_acceptor_, true);
}

void EncryptedDnsServer::set_http_status(unsigned status)
{
    const std::lock_guard lock(mutex_);
    http_status_ = status;
}

void EncryptedDnsServer::set_body_size(std::optional<std::size_t> size)
{
    const std::lock_guard lock(mutex_);
    body_size_ = size;
}

void EncryptedDnsServer::set_json_body(std::string body)
{
    const std::lock_guard lock(mutex_);
    json_body_ = std::move(body);
}

void EncryptedDnsServer::set_tls_silent(bool silent)
{
    const std::lock_guard lock(mutex_);
    tls_silent_ = silent;
}

std::string EncryptedDnsServer::last_https_target() const
{
    const std::lock_guard lock(mutex_);
    return last_target_;
}

// See HttpsTraceServer::serve for the warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<void> EncryptedDnsServer::serve_tls(EncryptedDnsServer* server, Stream stream)
{
    try {
        const auto from = stream.next_layer().remote_endpoint().address().to_string();
        co_await stream.async_handshake(Stream::server, asio::use_awaitable);
        for (;;) {
            std::array<std::uint8_t, 2> length{};
            co_await asio::async_read(stream, asio::buffer(length), asio::use_awaitable);
            std::vector<std::uint8_t> message((length[0] << 8) | length[1]);
            co_await asio::async_read(stream, asio::buffer(message), asio::use_awaitable);
            ++server->tls_questions_;
            bool silent = false;
            {
                const std::lock_guard lock(server->mutex_);
                silent = server->tls_silent_;
            }
            auto reply = server->zone_.answer_message(message, from);
            if (!reply || silent) {
                continue;
            }
            std::vector<std::uint8_t> framed(reply->size() + 2);
            framed[0] = static_cast<std::uint8_t>(reply->size() >> 8);
            framed[1] = static_cast<std::uint8_t>(reply->size() & 0xff);
            std::ranges::copy(*reply, framed.begin() + 2);
            co_await asio::async_write(stream, asio::buffer(framed), asio::use_awaitable);
        }
    } catch (const boost::system::system_error&) {
        // the client closed the connection
    }
}

asio::awaitable<void> EncryptedDnsServer::serve_https(EncryptedDnsServer* server, Stream stream)
{
    try {
        const auto from = stream.next_layer().remote_endpoint().address().to_string();
        co_await stream.async_handshake(Stream::server, asio::use_awaitable);
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> request;
            co_await http::async_read(stream, buffer, request, asio::use_awaitable);
            ++server->https_requests_;
            unsigned status = 200;
            std::optional<std::size_t> body_size;
            std::string json_body;
            {
                const std::lock_guard lock(server->mutex_);
                server->last_target_ = std::string(request.target());
                status = server->http_status_;
                body_size = server->body_size_;
                json_body = server->json_body_;
            }
            http::response<http::string_body> response{static_cast<http::status>(status), 11};
            const std::string_view target = request.target();
            if (request.method() == http::verb::get && target.starts_with("/dns-query?")) {
                response.result(http::status::ok);
                response.set(http::field::content_type, "application/dns-json");
                response.body() = json_body;
            } else if (request.method() == http::verb::post && target.starts_with("/dns-query")) {
                response.set(http::field::content_type, "application/dns-message");
                const std::vector<std::uint8_t> query(request.body().begin(), request.body().end());
                if (body_size) {
                    response.body().assign(*body_size, '\0');
                } else if (auto reply = server->zone_.answer_message(query, from)) {
                    response.body().assign(reply->begin(), reply->end());
                } else {
                    response.result(http::status::bad_request);
                }
            } else {
                response.result(http::status::not_found);
            }
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
            co_await http::async_write(stream, response, asio::use_awaitable);
            if (!request.keep_alive()) {
                break;
            }
        }
        co_await stream.async_shutdown(asio::use_awaitable);
    } catch (const boost::system::system_error&) {
        // the client went away
    }
}
#pragma GCC diagnostic pop

void EncryptedDnsServer::accept(tcp::acceptor& acceptor, bool https)
{
    acceptor.async_accept([this, &acceptor, https](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            if (https) {
                asio::co_spawn(*io_, serve_https(this, Stream(std::move(socket), https_context_)), asio::detached);
            } else {
                asio::co_spawn(*io_, serve_tls(this, Stream(std::move(socket), tls_context_)), asio::detached);
            }
        }
        accept(acceptor, https);
    });
}

} // namespace vessa::lab
