#include "tests/lab/servers/fake_speed_server.hpp"

#include <algorithm>
#include <charconv>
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
using Stream = asio::ssl::stream<tcp::socket>;

namespace {

constexpr std::uint64_t kFileSize = 1'000'000'000;

std::string header_value(const std::string& head, const std::string& name)
{
    std::string lower = head;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) {
        return {};
    }
    const auto start = at + 3 + name.size();
    const auto end = head.find("\r\n", start);
    std::string value = head.substr(start, end - start);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

std::uint64_t number(std::string_view text)
{
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

struct FakeSpeedServer::Connection {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
    static asio::awaitable<void> serve(FakeSpeedServer* server, std::shared_ptr<Stream> stream)
    {
        std::size_t index = 0;
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        bool recorded = false;
        try {
            co_await stream->async_handshake(Stream::server, asio::use_awaitable);
            std::string buffer;
            const std::size_t head_end =
                co_await asio::async_read_until(*stream, asio::dynamic_buffer(buffer), "\r\n\r\n", asio::use_awaitable);
            const std::string head = buffer.substr(0, head_end);
            buffer.erase(0, head_end);
            index = server->record(head);
            recorded = true;
            const SpeedServerSettings settings = server->settings();
            const std::string target = head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1);

            if (head.starts_with("POST ")) {
                const std::uint64_t length = number(header_value(head, "content-length"));
                received = std::min<std::uint64_t>(buffer.size(), length);
                std::vector<char> chunk(256 * 1024);
                while (received < length) {
                    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - received));
                    received += co_await asio::async_read(*stream, asio::buffer(chunk.data(), want), asio::use_awaitable);
                    server->update(index, received, sent);
                }
                server->update(index, received, sent);
                bool refuse = false;
                {
                    const std::lock_guard lock(server->mutex_);
                    refuse = server->uploads_++ < settings.refused_uploads;
                }
                if (settings.never_answer_upload) {
                    asio::steady_timer forever(stream->get_executor(), std::chrono::hours(1));
                    co_await forever.async_wait(asio::use_awaitable);
                }
                const std::string answer = refuse ? "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                                  : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                co_await asio::async_write(*stream, asio::buffer(answer), asio::use_awaitable);
                co_await stream->async_shutdown(asio::use_awaitable);
                co_return;
            }

            if (settings.never_answer_download) {
                asio::steady_timer forever(stream->get_executor(), std::chrono::hours(1));
                co_await forever.async_wait(asio::use_awaitable);
            }
            unsigned status = settings.download_status;
            std::uint64_t length = 0;
            std::string extra;
            if (target.starts_with("/__down")) {
                const auto at = target.find("bytes=");
                length = at == std::string::npos ? 0 : number(std::string_view(target).substr(at + 6));
            } else if (target == "/1GB.bin") {
                const std::string range = header_value(head, "range");
                if (status == 200 && !range.empty() && !settings.ignore_range) {
                    const auto dash = range.find('-');
                    const std::uint64_t last = std::min(number(std::string_view(range).substr(dash + 1)), kFileSize - 1);
                    length = last + 1;
                    status = 206;
                    extra = "Content-Range: bytes 0-" + std::to_string(last) + "/" + std::to_string(kFileSize) + "\r\n";
                } else {
                    length = kFileSize;
                }
            } else {
                status = 404;
            }
            if (status >= 400) {
                length = 0;
            }
            if (settings.body_limit) {
                length = std::min<std::uint64_t>(length, *settings.body_limit);
            }
            const std::string answer = "HTTP/1.1 " + std::to_string(status) + " Lab\r\nContent-Type: application/octet-stream\r\n" +
                                       extra + "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
            co_await asio::async_write(*stream, asio::buffer(answer), asio::use_awaitable);
            const std::uint64_t to_send = length;
            static const std::vector<char> zeros(256 * 1024, 0);
            while (sent < to_send) {
                std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), to_send - sent));
                if (settings.trickle.count() > 0) {
                    piece = std::min<std::size_t>(piece, 1'000);
                    asio::steady_timer pause(stream->get_executor(), settings.trickle);
                    co_await pause.async_wait(asio::use_awaitable);
                }
                sent += co_await asio::async_write(*stream, asio::buffer(zeros.data(), piece), asio::use_awaitable);
                server->update(index, received, sent);
            }
            co_await stream->async_shutdown(asio::use_awaitable);
        } catch (const boost::system::system_error&) {
            // the client stopped reading or went away
        }
        if (recorded) {
            server->update(index, received, sent);
        }
    }
#pragma GCC diagnostic pop
};

FakeSpeedServer::FakeSpeedServer(ServerCredentials credentials, std::string address, SpeedServerSettings settings)
    : credentials_(std::move(credentials)), address_(std::move(address)), settings_(std::move(settings))
{
}

void FakeSpeedServer::start(asio::io_context& io)
{
    io_ = &io;
    context_.use_certificate_chain_file(credentials_.certificate.string());
    context_.use_private_key_file(credentials_.private_key.string(), asio::ssl::context::pem);
    acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(address_), 443));
    accept();
}

void FakeSpeedServer::set(SpeedServerSettings settings)
{
    const std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

SpeedServerSettings FakeSpeedServer::settings() const
{
    const std::lock_guard lock(mutex_);
    return settings_;
}

std::vector<SpeedRequest> FakeSpeedServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeSpeedServer::record(std::string head)
{
    const std::lock_guard lock(mutex_);
    requests_.push_back(SpeedRequest{std::move(head), 0, 0});
    return requests_.size() - 1;
}

void FakeSpeedServer::update(std::size_t index, std::uint64_t received, std::uint64_t sent)
{
    const std::lock_guard lock(mutex_);
    requests_[index].body_received = received;
    requests_[index].body_sent = sent;
}

void FakeSpeedServer::accept()
{
    acceptor_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            socket.set_option(tcp::no_delay(true));
            auto stream = std::make_shared<Stream>(std::move(socket), context_);
            asio::co_spawn(*io_, Connection::serve(this, stream), asio::detached);
        }
        accept();
    });
}

} // namespace vessa::lab
