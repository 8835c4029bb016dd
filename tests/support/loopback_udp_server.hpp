// A UDP server on 127.0.0.1 for unit tests: a thread of its own answers each datagram with what
// the test's function makes of it (nothing: no answer), until the server goes away.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace vessa::test {

class LoopbackUdpServer {
public:
    using Answer = std::function<std::vector<std::vector<std::uint8_t>>(
        std::span<const std::uint8_t> request, const boost::asio::ip::udp::endpoint& sender)>;

    // Each datagram that `answer` returns for a request is sent back to its sender, in order.
    explicit LoopbackUdpServer(Answer answer);
    ~LoopbackUdpServer();
    LoopbackUdpServer(const LoopbackUdpServer&) = delete;
    LoopbackUdpServer& operator=(const LoopbackUdpServer&) = delete;

    std::uint16_t port() const { return port_; }
    int requests() const { return requests_.load(); }

private:
    void serve();

    boost::asio::io_context io_;
    boost::asio::ip::udp::socket socket_{io_};
    Answer answer_;
    std::uint16_t port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace vessa::test
