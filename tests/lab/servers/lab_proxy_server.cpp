#include "tests/lab/servers/lab_proxy_server.hpp"

#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

namespace vessa::lab {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

const auto kToken = asio::as_tuple(asio::use_awaitable);

asio::awaitable<void> pump(tcp::socket& from, tcp::socket& to)
{
    char buffer[16384];
    while (true) {
        auto [read_error, size] = co_await from.async_read_some(asio::buffer(buffer), kToken);
        if (read_error) {
            break;
        }
        auto [write_error, written] = co_await asio::async_write(to, asio::buffer(buffer, size), kToken);
        if (write_error) {
            break;
        }
    }
    boost::system::error_code ignored;
    to.shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> hold(tcp::socket& socket)
{
    char sink[256];
    while (true) {
        auto [error, size] = co_await socket.async_read_some(asio::buffer(sink), kToken);
        if (error) {
            co_return;
        }
    }
}

asio::awaitable<void> relay(tcp::socket& client, const std::string& address, std::uint16_t port)
{
    using namespace asio::experimental::awaitable_operators;
    tcp::socket upstream(client.get_executor());
    boost::system::error_code parse_error;
    const auto target = asio::ip::make_address(address, parse_error);
    if (parse_error) {
        co_return;
    }
    auto [error] = co_await upstream.async_connect(tcp::endpoint(target, port), kToken);
    if (error) {
        co_return;
    }
    co_await (pump(client, upstream) && pump(upstream, client));
}

} // namespace

LabProxyServer::LabProxyServer(std::string address, std::uint16_t port, ProxyProtocol protocol, ProxyBehaviour behaviour)
    : address_(std::move(address)), port_(port), protocol_(protocol), behaviour_(std::move(behaviour))
{
}

void LabProxyServer::start(asio::io_context& io)
{
    acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(address_), port_));
    accept();
}

void LabProxyServer::accept()
{
    acceptor_->async_accept([this](boost::system::error_code error, tcp::socket accepted) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            {
                const std::lock_guard lock(mutex_);
                ++connections_;
            }
            auto socket = std::make_shared<tcp::socket>(std::move(accepted));
            asio::co_spawn(acceptor_->get_executor(), [this, socket]() -> asio::awaitable<void> {
                asio::steady_timer timer(socket->get_executor());
                std::string host;
                std::uint16_t port = 0;
                if (protocol_ == ProxyProtocol::http_connect) {
                    asio::streambuf buffer(65536);
                    auto [read_error, size] = co_await asio::async_read_until(*socket, buffer, "\r\n\r\n", kToken);
                    if (read_error) {
                        co_return;
                    }
                    const std::string head(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(size));
                    const auto first_space = head.find(' ');
                    const auto second_space = head.find(' ', first_space + 1);
                    const std::string target = head.substr(first_space + 1, second_space - first_space - 1);
                    {
                        const std::lock_guard lock(mutex_);
                        targets_.push_back(target);
                    }
                    const auto colon = target.rfind(':');
                    host = target.substr(0, colon);
                    port = static_cast<std::uint16_t>(std::stoi(target.substr(colon + 1)));
                    if (behaviour_.relay) {
                        static const std::string kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
                        co_await asio::async_write(*socket, asio::buffer(kEstablished), kToken);
                    }
                } else {
                    // The greeting: version, method count, the methods.
                    std::uint8_t greeting[2];
                    if (auto [e, n] = co_await asio::async_read(*socket, asio::buffer(greeting), kToken); e) {
                        co_return;
                    }
                    std::string methods(greeting[1], '\0');
                    if (auto [e, n] = co_await asio::async_read(*socket, asio::buffer(methods), kToken); e) {
                        co_return;
                    }
                    if (behaviour_.silent) {
                        co_await hold(*socket);
                        co_return;
                    }
                    if (!behaviour_.relay) {
                        if (!behaviour_.pieces.empty()) {
                            co_await asio::async_write(*socket, asio::buffer(behaviour_.pieces[0]), kToken);
                        }
                    } else {
                        static const std::uint8_t kNoAuthentication[] = {0x05, 0x00};
                        co_await asio::async_write(*socket, asio::buffer(kNoAuthentication), kToken);
                    }
                    // The connect request: a name (type 3) or an IPv4 (1) or IPv6 (4) address.
                    std::uint8_t request[5];
                    if (auto [e, n] = co_await asio::async_read(*socket, asio::buffer(request), kToken); e) {
                        co_return;
                    }
                    const std::size_t rest = request[3] == 0x01 ? 3 + 2 : request[3] == 0x04 ? 15 + 2 : request[4] + 2u;
                    std::string tail(rest, '\0');
                    if (auto [e, n] = co_await asio::async_read(*socket, asio::buffer(tail), kToken); e) {
                        co_return;
                    }
                    port = static_cast<std::uint16_t>((static_cast<std::uint8_t>(tail[tail.size() - 2]) << 8) |
                                                      static_cast<std::uint8_t>(tail.back()));
                    if (request[3] == 0x03) {
                        host = tail.substr(0, tail.size() - 2);
                    } else {
                        const std::string raw = std::string(1, static_cast<char>(request[4])) + tail.substr(0, tail.size() - 2);
                        if (raw.size() == 4) {
                            asio::ip::address_v4::bytes_type bytes;
                            std::copy(raw.begin(), raw.end(), bytes.begin());
                            host = asio::ip::address_v4(bytes).to_string();
                        } else {
                            asio::ip::address_v6::bytes_type bytes;
                            std::copy(raw.begin(), raw.end(), bytes.begin());
                            host = asio::ip::address_v6(bytes).to_string();
                        }
                    }
                    {
                        const std::lock_guard lock(mutex_);
                        targets_.push_back(host + ":" + std::to_string(port));
                    }
                    if (!behaviour_.relay) {
                        if (behaviour_.pieces.size() > 1) {
                            co_await asio::async_write(*socket, asio::buffer(behaviour_.pieces[1]), kToken);
                        }
                        co_await hold(*socket);
                        co_return;
                    }
                    static const std::uint8_t kGranted[] = {0x05, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
                    co_await asio::async_write(*socket, asio::buffer(kGranted), kToken);
                }
                if (behaviour_.relay) {
                    const auto known = behaviour_.names.find(host);
                    co_await relay(*socket, known != behaviour_.names.end() ? known->second : host, port);
                    co_return;
                }
                if (!behaviour_.silent) {
                    bool first = true;
                    for (const auto& piece : behaviour_.pieces) {
                        if (!first && behaviour_.gap.count() > 0) {
                            timer.expires_after(behaviour_.gap);
                            co_await timer.async_wait(kToken);
                        }
                        first = false;
                        co_await asio::async_write(*socket, asio::buffer(piece), kToken);
                    }
                }
                co_await hold(*socket);
            }, asio::detached);
        }
        accept();
    });
}

std::vector<std::string> LabProxyServer::targets() const
{
    const std::lock_guard lock(mutex_);
    return targets_;
}

std::size_t LabProxyServer::connections() const
{
    const std::lock_guard lock(mutex_);
    return connections_;
}

} // namespace vessa::lab
