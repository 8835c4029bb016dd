#include "tests/lab/servers/banner_server.hpp"

#include <boost/asio/write.hpp>

namespace vessa::lab {

using boost::asio::ip::tcp;

BannerServer::BannerServer(std::string address, std::uint16_t port, Mode mode, std::string bytes)
    : address_(std::move(address)), port_(port), mode_(mode), bytes_(std::move(bytes))
{
}

std::string BannerServer::mysql_greeting(const std::string& version)
{
    std::string payload;
    payload.push_back('\x0a'); // protocol version 10
    payload += version;
    payload.push_back('\0');
    payload += std::string("\x08\x00\x00\x00", 4);     // connection id
    payload += "abcdefgh";                             // first scramble part
    payload.push_back('\0');
    payload += std::string("\xff\xf7\x08\x02\x00", 5); // capabilities, charset, status
    payload += std::string(13, '\0');
    const auto length = payload.size();
    std::string packet;
    packet.push_back(static_cast<char>(length & 0xff));
    packet.push_back(static_cast<char>((length >> 8) & 0xff));
    packet.push_back(static_cast<char>((length >> 16) & 0xff));
    packet.push_back('\0'); // sequence number
    return packet + payload;
}

void BannerServer::start(boost::asio::io_context& io)
{
    acceptor_.emplace(io, tcp::endpoint(boost::asio::ip::make_address(address_), port_));
    accept();
}

void BannerServer::accept()
{
    acceptor_->async_accept([this](auto error, tcp::socket socket) {
        if (error == boost::asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            auto connection = std::make_shared<Connection>(std::move(socket));
            held_.push_back(connection);
            if (mode_ == Mode::greet) {
                boost::asio::async_write(connection->socket, boost::asio::buffer(bytes_), [connection](auto, std::size_t) {});
            } else if (mode_ == Mode::answer) {
                connection->socket.async_read_some(boost::asio::buffer(connection->buffer),
                    [this, connection](auto read_error, std::size_t) {
                        if (read_error) {
                            return;
                        }
                        boost::asio::async_write(connection->socket, boost::asio::buffer(bytes_),
                            [connection](auto, std::size_t) {
                                boost::system::error_code ignored;
                                connection->socket.shutdown(tcp::socket::shutdown_send, ignored);
                            });
                    });
            }
        }
        accept();
    });
}

} // namespace vessa::lab
