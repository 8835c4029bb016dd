#include "tests/support/loopback_udp_server.hpp"

#include <array>

#include <poll.h>

namespace vessa::test {

LoopbackUdpServer::LoopbackUdpServer(Answer answer) : answer_(std::move(answer))
{
    socket_.open(boost::asio::ip::udp::v4());
    socket_.bind(boost::asio::ip::udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
    port_ = socket_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
}

LoopbackUdpServer::~LoopbackUdpServer()
{
    stop_ = true;
    thread_.join();
}

void LoopbackUdpServer::serve()
{
    std::array<std::uint8_t, 65'535> request{};
    while (!stop_) {
        // A short wait, so that the server notices its end soon.
        pollfd polled{socket_.native_handle(), POLLIN, 0};
        if (::poll(&polled, 1, 50) <= 0) {
            continue;
        }
        boost::asio::ip::udp::endpoint sender;
        boost::system::error_code error;
        const std::size_t size = socket_.receive_from(boost::asio::buffer(request), sender, 0, error);
        if (error) {
            continue;
        }
        ++requests_;
        for (const auto& datagram : answer_(std::span(request.data(), size), sender)) {
            socket_.send_to(boost::asio::buffer(datagram), sender, 0, error);
        }
    }
}

} // namespace vessa::test
