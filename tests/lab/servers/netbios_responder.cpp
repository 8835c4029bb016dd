#include "tests/lab/servers/netbios_responder.hpp"

#include <vector>

namespace vessa::lab {

using boost::asio::ip::udp;

NetbiosResponder::NetbiosResponder(std::string address, std::string name, std::string workgroup)
    : address_(std::move(address)), name_(std::move(name)), workgroup_(std::move(workgroup))
{
}

void NetbiosResponder::start(boost::asio::io_context& io)
{
    socket_.emplace(io, udp::endpoint(boost::asio::ip::make_address(address_), 137));
    receive();
}

void NetbiosResponder::receive()
{
    socket_->async_receive_from(boost::asio::buffer(buffer_), sender_, [this](auto error, std::size_t size) {
        if (error == boost::asio::error::operation_aborted) {
            return;
        }
        // A node status request: 50 bytes, question type 0x21.
        if (!error && size >= 50 && (buffer_[2] & 0x80) == 0 && buffer_[46] == 0x00 && buffer_[47] == 0x21) {
            ++queries_;
            std::vector<std::uint8_t> reply(buffer_.begin(), buffer_.begin() + 2);
            reply.insert(reply.end(), {0x84, 0x00, 0, 0, 0, 1, 0, 0, 0, 0});
            reply.insert(reply.end(), buffer_.begin() + 12, buffer_.begin() + 46); // the question name
            reply.insert(reply.end(), {0x00, 0x21, 0x00, 0x01, 0, 0, 0, 0});
            const struct {
                std::string name;
                std::uint8_t suffix;
                bool group;
            } entries[] = {{name_, 0x00, false}, {workgroup_, 0x00, true}, {name_, 0x20, false}};
            const std::size_t length = 1 + 18 * std::size(entries) + 46;
            reply.push_back(static_cast<std::uint8_t>(length >> 8));
            reply.push_back(static_cast<std::uint8_t>(length));
            reply.push_back(static_cast<std::uint8_t>(std::size(entries)));
            for (const auto& entry : entries) {
                std::string padded = entry.name;
                padded.resize(15, ' ');
                reply.insert(reply.end(), padded.begin(), padded.end());
                reply.push_back(entry.suffix);
                reply.push_back(entry.group ? 0x84 : 0x04);
                reply.push_back(0x00);
            }
            reply.insert(reply.end(), 46, 0);
            boost::system::error_code ignored;
            socket_->send_to(boost::asio::buffer(reply), sender_, 0, ignored);
        }
        receive();
    });
}

} // namespace vessa::lab
