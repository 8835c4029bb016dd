// BannerServer: a TCP service on one address and port that behaves like a known kind of server as
// far as a port scanner can tell: it greets with a banner (SSH, SMTP, FTP, a MySQL handshake ...),
// answers the first bytes it reads (an HTTP head, a Redis reply), or accepts and stays silent.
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

class BannerServer : public LabServer {
public:
    enum class Mode {
        greet,  // send `bytes` as soon as a connection is accepted, then hold it
        answer, // read once, then send `bytes` and close
        silent, // accept and hold, sending nothing
    };

    BannerServer(std::string address, std::uint16_t port, Mode mode, std::string bytes = {});

    void start(boost::asio::io_context& io) override;

    // A MySQL protocol-10 greeting that announces `version`.
    static std::string mysql_greeting(const std::string& version);

private:
    struct Connection {
        explicit Connection(boost::asio::ip::tcp::socket s) : socket(std::move(s)) {}
        boost::asio::ip::tcp::socket socket;
        std::array<char, 1024> buffer{};
    };

    void accept();

    std::string address_;
    std::uint16_t port_;
    Mode mode_;
    std::string bytes_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
    std::vector<std::shared_ptr<Connection>> held_;
};

} // namespace vessa::lab
