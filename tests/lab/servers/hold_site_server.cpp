#include "tests/lab/servers/hold_site_server.hpp"

#include <algorithm>
#include <charconv>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace vessa::lab {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr std::size_t kHoldSiteWritePiece = 16'384;
constexpr std::string_view kDownloadPath = "/__down?bytes=";

std::string hold_site_header_value(const std::string& head, std::string_view name)
{
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        const auto colon = head.find(':', at);
        const auto line_end = head.find("\r\n", at);
        if (colon == std::string::npos || colon > line_end) {
            continue;
        }
        std::string key = head.substr(at, colon - at);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (key == name) {
            auto value = head.substr(colon + 1, line_end - colon - 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return {};
}

std::string hold_site_status_text(unsigned status)
{
    switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 429: return "Too Many Requests";
    default: return "Status";
    }
}

asio::awaitable<void> serve_hold_site(std::shared_ptr<asio::ssl::stream<tcp::socket>> stream, HoldSiteServer* server,
    std::size_t connection)
{
    using namespace asio::experimental::awaitable_operators;
    const auto token = asio::as_tuple(asio::use_awaitable);
    auto [handshake_error] = co_await stream->async_handshake(asio::ssl::stream_base::server, token);
    if (handshake_error) {
        co_return;
    }
    const auto& settings = server->settings();
    std::string buffer;
    unsigned answered = 0;
    while (true) {
        std::size_t head_size = 0;
        if (settings.keep_alive_seconds) {
            asio::steady_timer idle(stream->get_executor(), std::chrono::seconds(*settings.keep_alive_seconds));
            auto first = co_await (asio::async_read_until(*stream, asio::dynamic_buffer(buffer), "\r\n\r\n", token) ||
                                   idle.async_wait(token));
            if (first.index() == 1) {
                break; // idle as long as announced: close
            }
            auto [error, size] = std::get<0>(first);
            if (error) {
                break;
            }
            head_size = size;
        } else {
            auto [error, size] = co_await asio::async_read_until(*stream, asio::dynamic_buffer(buffer), "\r\n\r\n", token);
            if (error) {
                break;
            }
            head_size = size;
        }
        const std::string head = buffer.substr(0, head_size);
        buffer.erase(0, head_size);
        const auto first_space = head.find(' ');
        const auto second_space = head.find(' ', first_space + 1);
        const std::string path = head.substr(first_space + 1, second_space - first_space - 1);
        server->record({connection, hold_site_header_value(head, "host"), path});

        ++answered;
        const unsigned status = settings.status.value_or(200);
        std::uint64_t body_bytes = settings.page_bytes;
        if (status == 200 && path.starts_with(kDownloadPath)) {
            const auto digits = std::string_view(path).substr(kDownloadPath.size());
            std::from_chars(digits.data(), digits.data() + digits.size(), body_bytes);
        }
        const bool closing = settings.close_after && answered >= *settings.close_after;
        std::string response = "HTTP/1.1 " + std::to_string(status) + " " + hold_site_status_text(status) + "\r\n" +
                               "Content-Type: application/octet-stream\r\n" +
                               "Content-Length: " + std::to_string(body_bytes) + "\r\n";
        if (settings.keep_alive_seconds) {
            response += "Keep-Alive: timeout=" + std::to_string(*settings.keep_alive_seconds) + "\r\n";
        }
        response += closing ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        auto [head_error, head_written] = co_await asio::async_write(*stream, asio::buffer(response), token);
        if (head_error) {
            co_return;
        }
        const std::string piece(kHoldSiteWritePiece, 'v');
        while (body_bytes > 0) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(body_bytes, piece.size()));
            auto [error, written] = co_await asio::async_write(*stream, asio::buffer(piece.data(), size), token);
            if (error) {
                co_return;
            }
            body_bytes -= size;
        }
        if (closing) {
            break;
        }
    }
    co_await stream->async_shutdown(token);
    boost::system::error_code ignored;
    stream->next_layer().close(ignored);
}

} // namespace

HoldSiteServer::HoldSiteServer(ServerCredentials credentials, std::string address, HoldSiteSettings settings)
    : credentials_(std::move(credentials)), address_(std::move(address)), settings_(std::move(settings))
{
}

void HoldSiteServer::start(asio::io_context& io)
{
    context_.emplace(asio::ssl::context::tls_server);
    context_->use_certificate_chain_file(credentials_.certificate.string());
    context_->use_private_key_file(credentials_.private_key.string(), asio::ssl::context::pem);
    acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(address_), 443));
    accept();
}

void HoldSiteServer::accept()
{
    acceptor_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            std::size_t number = 0;
            {
                const std::lock_guard lock(mutex_);
                number = ++connections_;
            }
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto stream = std::make_shared<asio::ssl::stream<tcp::socket>>(std::move(socket), *context_);
            asio::co_spawn(acceptor_->get_executor(), serve_hold_site(stream, this, number), asio::detached);
        }
        accept();
    });
}

void HoldSiteServer::record(HoldSiteRequest request)
{
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

std::vector<HoldSiteRequest> HoldSiteServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HoldSiteServer::connections() const
{
    const std::lock_guard lock(mutex_);
    return connections_;
}

} // namespace vessa::lab
