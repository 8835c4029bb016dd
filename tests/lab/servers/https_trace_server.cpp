#include "tests/lab/servers/https_trace_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace vessa::lab {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

std::string host_without_port(std::string host)
{
    if (!host.empty() && host.front() == '[') {
        return host.substr(1, host.find(']') - 1);
    }
    if (const auto colon = host.find(':'); colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
        host.resize(colon);
    }
    return host;
}

} // namespace

HttpsTraceServer::HttpsTraceServer(ServerCredentials credentials, std::string address)
    : credentials_(std::move(credentials)), address_(std::move(address))
{
}

void HttpsTraceServer::start(asio::io_context& io)
{
    io_ = &io;
    context_.use_certificate_chain_file(credentials_.certificate.string());
    context_.use_private_key_file(credentials_.private_key.string(), asio::ssl::context::pem);
    acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(address_), 443));
    accept();
}

void HttpsTraceServer::set_reply(const std::string& host, TraceReply reply)
{
    const std::lock_guard lock(mutex_);
    replies_[host] = std::move(reply);
}

void HttpsTraceServer::set_default_reply(TraceReply reply)
{
    const std::lock_guard lock(mutex_);
    default_reply_ = std::move(reply);
}

int HttpsTraceServer::requests(const std::string& host) const
{
    const std::lock_guard lock(mutex_);
    const auto found = requests_.find(host);
    return found == requests_.end() ? 0 : found->second;
}

TraceReply HttpsTraceServer::reply_for(const std::string& host)
{
    const std::lock_guard lock(mutex_);
    ++requests_[host];
    const auto found = replies_.find(host);
    return found == replies_.end() ? default_reply_ : found->second;
}

// GCC 12 mistakes the coroutine frame's own operator delete for a mismatch with Asio's aligned
// allocation (a false positive of its inlining); the frame is allocated and freed by Asio alike.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<void> HttpsTraceServer::serve(HttpsTraceServer* server, Stream stream)
{
    try {
        co_await stream.async_handshake(Stream::server, asio::use_awaitable);
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> request;
            co_await http::async_read(stream, buffer, request, asio::use_awaitable);
            const auto host = host_without_port(std::string(request[http::field::host]));
            const auto reply = server->reply_for(host);
            if (reply.delay.count() > 0) {
                asio::steady_timer timer(stream.get_executor(), reply.delay);
                co_await timer.async_wait(asio::use_awaitable);
            }
            http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
            response.set(http::field::content_type, "text/plain");
            response.body() = request.target() == "/cdn-cgi/trace" ? reply.body : "not found";
            if (request.target() != "/cdn-cgi/trace") {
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

void HttpsTraceServer::accept()
{
    acceptor_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            asio::co_spawn(*io_, serve(this, Stream(std::move(socket), context_)), asio::detached);
        }
        accept();
    });
}

} // namespace vessa::lab
