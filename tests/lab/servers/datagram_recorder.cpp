#include "tests/lab/servers/datagram_recorder.hpp"

#include <thread>

namespace vessa::lab {

using boost::asio::ip::udp;

DatagramRecorder::DatagramRecorder(std::string address, std::uint16_t port)
    : address_(std::move(address)), port_(port)
{
}

void DatagramRecorder::start(boost::asio::io_context& io)
{
    socket_.emplace(io, udp::v4());
    socket_->set_option(udp::socket::reuse_address(true));
    socket_->set_option(boost::asio::socket_base::broadcast(true));
    socket_->bind(udp::endpoint(boost::asio::ip::make_address(address_), port_));
    receive();
}

std::vector<DatagramRecorder::Received> DatagramRecorder::received() const
{
    const std::lock_guard lock(mutex_);
    return received_;
}

std::vector<DatagramRecorder::Received> DatagramRecorder::wait_for(std::size_t count, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto now = received();
    while (now.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = received();
    }
    return now;
}

void DatagramRecorder::receive()
{
    socket_->async_receive_from(boost::asio::buffer(buffer_), sender_, [this](auto error, std::size_t size) {
        if (error == boost::asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            const std::lock_guard lock(mutex_);
            received_.push_back({std::vector<std::uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<long>(size)), sender_});
        }
        receive();
    });
}

} // namespace vessa::lab
