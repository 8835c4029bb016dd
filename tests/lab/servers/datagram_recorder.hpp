// DatagramRecorder: a UDP socket on one address and port that keeps every datagram it receives with
// its sender, for tests that check what the product sent (Wake-on-LAN packets, probes). It accepts
// broadcasts; bound to 0.0.0.0 it hears the limited broadcast too.
#pragma once

#include "tests/lab/lab_server.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/udp.hpp>

namespace vessa::lab {

class DatagramRecorder : public LabServer {
public:
    struct Received {
        std::vector<std::uint8_t> bytes;
        boost::asio::ip::udp::endpoint sender;
    };

    DatagramRecorder(std::string address, std::uint16_t port);

    void start(boost::asio::io_context& io) override;

    std::vector<Received> received() const;
    // Waits until `count` datagrams have arrived or `limit` has passed; returns what arrived.
    std::vector<Received> wait_for(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void receive();

    std::string address_;
    std::uint16_t port_;
    std::optional<boost::asio::ip::udp::socket> socket_;
    boost::asio::ip::udp::endpoint sender_;
    std::array<std::uint8_t, 2048> buffer_{};
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

} // namespace vessa::lab
