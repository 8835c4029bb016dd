#include "tests/lab/servers/fake_web_page_server.hpp"

#include <algorithm>
#include <memory>

#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace vessa::lab {

namespace asio = boost::asio;
using asio::ip::tcp;

FakePage titled_page(const std::string& title, std::size_t padding)
{
    FakePage page;
    page.headers = {{"Content-Type", "text/html"}};
    page.body = "<html><head><title>" + title + "</title></head><body>" + std::string(padding, 'x') + "</body></html>";
    return page;
}

FakeWebPageServer::FakeWebPageServer(std::string address, std::uint16_t port, FakePage page,
                                     std::optional<ServerCredentials> tls)
    : address_(std::move(address)), port_(port), tls_(std::move(tls)), page_(std::move(page))
{
}

void FakeWebPageServer::start(asio::io_context& io)
{
    io_ = &io;
    if (tls_) {
        context_.emplace(asio::ssl::context::tls_server);
        context_->use_certificate_chain_file(tls_->certificate.string());
        context_->use_private_key_file(tls_->private_key.string(), asio::ssl::context::pem);
    }
    acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(address_), port_));
    accept();
}

void FakeWebPageServer::set_page(FakePage page)
{
    const std::lock_guard lock(mutex_);
    page_ = std::move(page);
}

FakePage FakeWebPageServer::page() const
{
    const std::lock_guard lock(mutex_);
    return page_;
}

std::vector<std::string> FakeWebPageServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeWebPageServer::connections() const
{
    const std::lock_guard lock(mutex_);
    return connections_;
}

// One connection: read the request head, answer with the page, close.
template <class Stream>
struct PageConnection {
    // GCC 12 mistakes the coroutine frame's own operator delete for a mismatch with Asio's aligned
    // allocation (a false positive of its inlining); the frame is allocated and freed by Asio alike.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
    static asio::awaitable<void> serve(FakeWebPageServer* server, std::shared_ptr<Stream> stream, bool tls)
    {
        try {
            if constexpr (!std::is_same_v<Stream, tcp::socket>) {
                if (tls) {
                    co_await stream->async_handshake(Stream::server, asio::use_awaitable);
                }
            }
            std::string head;
            co_await asio::async_read_until(*stream, asio::dynamic_buffer(head), "\r\n\r\n", asio::use_awaitable);
            head.resize(head.find("\r\n\r\n") + 4);
            {
                const std::lock_guard lock(server->mutex_);
                server->requests_.push_back(head);
            }
            const FakePage page = server->page();
            std::string response = "HTTP/1.1 " + std::to_string(page.status) + " Fake\r\n";
            for (const auto& [name, value] : page.headers) {
                response += name + ": " + value + "\r\n";
            }
            response += "Content-Length: " + std::to_string(page.body.size()) + "\r\nConnection: close\r\n\r\n";
            co_await asio::async_write(*stream, asio::buffer(response), asio::use_awaitable);
            const std::size_t chunk = page.chunk_size == 0 ? std::max<std::size_t>(page.body.size(), 1) : page.chunk_size;
            for (std::size_t at = 0; at < page.body.size(); at += chunk) {
                if (at > 0 && page.chunk_delay.count() > 0) {
                    asio::steady_timer timer(stream->get_executor(), page.chunk_delay);
                    co_await timer.async_wait(asio::use_awaitable);
                }
                const auto piece = std::string_view(page.body).substr(at, chunk);
                co_await asio::async_write(*stream, asio::buffer(piece.data(), piece.size()), asio::use_awaitable);
            }
            if constexpr (!std::is_same_v<Stream, tcp::socket>) {
                co_await stream->async_shutdown(asio::use_awaitable);
            }
        } catch (const boost::system::system_error&) {
            // the client went away, as a client that stops reading does
        }
    }
#pragma GCC diagnostic pop
};

void FakeWebPageServer::accept()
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
            if (context_) {
                using TlsStream = asio::ssl::stream<tcp::socket>;
                auto stream = std::make_shared<TlsStream>(std::move(socket), *context_);
                asio::co_spawn(*io_, PageConnection<TlsStream>::serve(this, stream, true), asio::detached);
            } else {
                auto stream = std::make_shared<tcp::socket>(std::move(socket));
                asio::co_spawn(*io_, PageConnection<tcp::socket>::serve(this, stream, false), asio::detached);
            }
        }
        accept();
    });
}

} // namespace vessa::lab
