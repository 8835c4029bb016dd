#include "tests/lab/servers/ssdp_responder.hpp"

#include <boost/asio/ip/multicast.hpp>

namespace vessa::lab {

using boost::asio::ip::udp;

SsdpResponder::SsdpResponder(std::string address, std::vector<std::string> answers, std::chrono::milliseconds delay)
    : address_(std::move(address)), answers_(std::move(answers)), delay_(delay)
{
}

std::string SsdpResponder::answer(const std::string& location, const std::string& st)
{
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st + "\r\nUSN: uuid:lab-device::" + st
        + "\r\nEXT:\r\nSERVER: Linux/6.1 UPnP/1.1 LabUPnP/1.0\r\nLOCATION: " + location + "\r\n\r\n";
}

void SsdpResponder::start(boost::asio::io_context& io)
{
    const auto own = boost::asio::ip::make_address_v4(address_);
    const auto group = boost::asio::ip::make_address_v4("239.255.255.250");
    // Several devices of one node each bind the SSDP port; bound to the group address, a socket
    // sees only multicast searches.
    group_socket_.emplace(io, udp::v4());
    group_socket_->set_option(udp::socket::reuse_address(true));
    group_socket_->bind(udp::endpoint(group, 1900));
    group_socket_->set_option(boost::asio::ip::multicast::join_group(group, own));
    reply_socket_.emplace(io, udp::endpoint(own, 0));
    receive();
}

std::vector<std::string> SsdpResponder::searches() const
{
    const std::lock_guard lock(mutex_);
    return searches_;
}

void SsdpResponder::receive()
{
    group_socket_->async_receive_from(boost::asio::buffer(buffer_), sender_, [this](auto error, std::size_t size) {
        if (error == boost::asio::error::operation_aborted) {
            return;
        }
        if (!error && std::string_view(buffer_.data(), size).starts_with("M-SEARCH")) {
            {
                const std::lock_guard lock(mutex_);
                searches_.emplace_back(buffer_.data(), size);
            }
            auto& timer = timers_.emplace_back(group_socket_->get_executor(), delay_);
            timer.async_wait([this, to = sender_](auto wait_error) {
                if (wait_error) {
                    return;
                }
                for (const auto& text : answers_) {
                    boost::system::error_code ignored;
                    reply_socket_->send_to(boost::asio::buffer(text), to, 0, ignored);
                }
            });
        }
        receive();
    });
}

} // namespace vessa::lab
