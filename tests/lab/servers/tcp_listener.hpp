// A TCP listener on one address and port: it accepts every connection and holds it open, or, with
// `http` set, answers every request head it reads with an empty 200. It stands in for a host that
// filters ICMP but serves HTTPS (the connect probes) or HTTP (the HTTP probe).
#pragma once

#include "tests/lab/lab_server.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

namespace vessa::lab {

class TcpListener : public LabServer {
public:
    TcpListener(std::string address, std::uint16_t port, bool http);

    void start(boost::asio::io_context& io) override;

private:
    struct Connection {
        explicit Connection(boost::asio::ip::tcp::socket s)
            : socket(std::move(s))
        {
        }
        boost::asio::ip::tcp::socket socket;
        std::string request;
        std::array<char, 1024> buffer{};
    };

    void accept();
    void serve(std::shared_ptr<Connection> connection);

    std::string address_;
    std::uint16_t port_;
    bool http_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
    std::vector<std::shared_ptr<Connection>> held_;
};

} // namespace vessa::lab
