#include "tests/lab/servers/sni_reset_server.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace vessa::lab {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace sni_reset_detail {

asio::awaitable<void> pump(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to)
{
    const auto token = asio::as_tuple(asio::use_awaitable);
    std::array<char, 16 * 1024> buffer{};
    while (true) {
        auto [read_error, size] = co_await from->async_read_some(asio::buffer(buffer), token);
        if (read_error) {
            break;
        }
        auto [write_error, written] = co_await asio::async_write(*to, asio::buffer(buffer.data(), size), token);
        if (write_error) {
            break;
        }
    }
    boost::system::error_code ignored;
    to->shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> serve(std::shared_ptr<tcp::socket> client, std::vector<std::string> blocked,
    tcp::endpoint upstream)
{
    const auto token = asio::as_tuple(asio::use_awaitable);
    std::string hello;
    std::array<char, 4096> buffer{};
    // The record header gives the ClientHello's length; read until the whole record is in.
    const auto record_end = [&hello] {
        return std::size_t{5} + ((std::size_t{static_cast<unsigned char>(hello[3])} << 8) |
                                    std::size_t{static_cast<unsigned char>(hello[4])});
    };
    while (hello.size() < 5 || hello.size() < record_end()) {
        auto [error, size] = co_await client->async_read_some(asio::buffer(buffer), token);
        if (error) {
            co_return;
        }
        hello.append(buffer.data(), size);
    }
    const bool names_blocked = std::ranges::any_of(blocked, [&](const std::string& name) {
        return hello.find(name) != std::string::npos;
    });
    boost::system::error_code ignored;
    if (names_blocked) {
        client->set_option(tcp::socket::linger(true, 0), ignored);
        client->close(ignored);
        co_return;
    }
    auto server = std::make_shared<tcp::socket>(client->get_executor());
    auto [connect_error] = co_await server->async_connect(upstream, token);
    if (connect_error) {
        co_return;
    }
    auto [write_error, written] = co_await asio::async_write(*server, asio::buffer(hello), token);
    if (write_error) {
        co_return;
    }
    asio::co_spawn(client->get_executor(), pump(server, client), asio::detached);
    co_await pump(client, server);
}

} // namespace sni_reset_detail

SniResetServer::SniResetServer(std::string address, std::uint16_t port, std::vector<std::string> blocked_names,
    std::string upstream_address, std::uint16_t upstream_port)
    : address_(std::move(address)), port_(port), blocked_(std::move(blocked_names)),
      upstream_address_(std::move(upstream_address)), upstream_port_(upstream_port)
{
}

void SniResetServer::start(asio::io_context& io)
{
    acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(address_), port_));
    accept();
}

void SniResetServer::accept()
{
    acceptor_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            auto client = std::make_shared<tcp::socket>(std::move(socket));
            const tcp::endpoint upstream(asio::ip::make_address(upstream_address_), upstream_port_);
            asio::co_spawn(acceptor_->get_executor(), sni_reset_detail::serve(client, blocked_, upstream),
                asio::detached);
        }
        accept();
    });
}

} // namespace vessa::lab
