#include "tests/lab/servers/fake_maker_service.hpp"

#include <memory>

#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace vessa::lab {

namespace asio = boost::asio;
using asio::ip::tcp;
using MakerStream = asio::ssl::stream<tcp::socket>;

MakerReply json_reply(std::string body, unsigned status)
{
    MakerReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

FakeMakerService::FakeMakerService(ServerCredentials credentials, std::string address)
    : credentials_(std::move(credentials)), address_(std::move(address))
{
}

void FakeMakerService::start(asio::io_context& io)
{
    io_ = &io;
    context_.emplace(asio::ssl::context::tls_server);
    context_->use_certificate_chain_file(credentials_.certificate.string());
    context_->use_private_key_file(credentials_.private_key.string(), asio::ssl::context::pem);
    acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(address_), 443));
    accept();
}

void FakeMakerService::set_reply(const std::string& path, MakerReply reply)
{
    const std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

std::vector<MakerRequest> FakeMakerService::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeMakerService::request_count(const std::string& path) const
{
    const std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& request : requests_) {
        count += request.target.substr(0, request.target.find('?')) == path ? 1 : 0;
    }
    return count;
}

struct MakerConnection {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
    static asio::awaitable<void> serve(FakeMakerService* service, std::shared_ptr<MakerStream> stream)
    {
        try {
            co_await stream->async_handshake(MakerStream::server, asio::use_awaitable);
            std::string buffer;
            const std::size_t head_end =
                co_await asio::async_read_until(*stream, asio::dynamic_buffer(buffer), "\r\n\r\n", asio::use_awaitable);
            MakerRequest request;
            request.head = buffer.substr(0, head_end);
            const std::size_t first_space = request.head.find(' ');
            const std::size_t second_space = request.head.find(' ', first_space + 1);
            request.method = request.head.substr(0, first_space);
            request.target = request.head.substr(first_space + 1, second_space - first_space - 1);
            std::size_t body_length = 0;
            for (std::string name : {"Content-Length: ", "content-length: "}) {
                if (const auto at = request.head.find(name); at != std::string::npos) {
                    body_length = std::stoul(request.head.substr(at + name.size()));
                }
            }
            request.body = buffer.substr(head_end);
            if (request.body.size() < body_length) {
                std::string rest(body_length - request.body.size(), '\0');
                co_await asio::async_read(*stream, asio::buffer(rest), asio::use_awaitable);
                request.body += rest;
            }
            const std::string path = request.target.substr(0, request.target.find('?'));
            MakerReply reply;
            {
                const std::lock_guard lock(service->mutex_);
                service->requests_.push_back(request);
                const auto found = service->replies_.find(path);
                reply = found != service->replies_.end() ? found->second : MakerReply{.status = 404, .body = "not here"};
            }
            if (reply.silent || reply.delay.count() > 0) {
                asio::steady_timer timer(stream->get_executor(), reply.silent ? std::chrono::hours(1) : reply.delay);
                co_await timer.async_wait(asio::use_awaitable);
            }
            std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
            for (const auto& [name, value] : reply.headers) {
                response += name + ": " + value + "\r\n";
            }
            if (!reply.close_delimited) {
                response += "Content-Length: " + std::to_string(reply.declared_length.value_or(reply.body.size())) + "\r\n";
            }
            response += "Connection: close\r\n\r\n";
            co_await asio::async_write(*stream, asio::buffer(response), asio::use_awaitable);
            if (!reply.body.empty()) {
                co_await asio::async_write(*stream, asio::buffer(reply.body), asio::use_awaitable);
            }
            co_await stream->async_shutdown(asio::use_awaitable);
        } catch (const std::exception&) {
            // the client went away or stopped reading, as clients with a cap do
        }
    }
#pragma GCC diagnostic pop
};

void FakeMakerService::accept()
{
    acceptor_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            auto stream = std::make_shared<MakerStream>(std::move(socket), *context_);
            asio::co_spawn(*io_, MakerConnection::serve(this, stream), asio::detached);
        }
        accept();
    });
}

} // namespace vessa::lab
