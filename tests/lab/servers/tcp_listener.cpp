#include "tests/lab/servers/tcp_listener.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/write.hpp>

namespace vessa::lab {

using boost::asio::ip::tcp;

TcpListener::TcpListener(std::string address, std::uint16_t port, bool http)
    : address_(std::move(address))
    , port_(port)
    , http_(http)
{
}

void TcpListener::start(boost::asio::io_context& io)
{
    acceptor_.emplace(io, tcp::endpoint(boost::asio::ip::make_address(address_), port_));
    accept();
}

void TcpListener::accept()
{
    acceptor_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error) {
            return;
        }
        auto connection = std::make_shared<Connection>(std::move(socket));
        if (http_) {
            serve(connection);
        } else {
            held_.push_back(connection);
        }
        accept();
    });
}

void TcpListener::serve(std::shared_ptr<Connection> connection)
{
    connection->socket.async_read_some(boost::asio::buffer(connection->buffer),
        [this, connection](boost::system::error_code error, std::size_t got) {
            if (error) {
                return;
            }
            connection->request.append(connection->buffer.data(), got);
            if (connection->request.find("\r\n\r\n") != std::string::npos) {
                connection->request.clear();
                static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
                boost::asio::write(connection->socket, boost::asio::buffer(answer), error);
            }
            serve(connection);
        });
}

} // namespace vessa::lab
