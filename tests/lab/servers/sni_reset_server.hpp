// SniResetServer: plays a censor's middlebox on a site's address and port. It reads the client's
// first TLS record (the ClientHello) and, when the record names one of the blocked server names,
// resets the connection (RST, no alert); any other connection is relayed byte for byte to the real
// server behind it.
#pragma once

#include "tests/lab/lab_server.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

namespace vessa::lab {

class SniResetServer : public LabServer {
public:
    SniResetServer(std::string address, std::uint16_t port, std::vector<std::string> blocked_names,
        std::string upstream_address, std::uint16_t upstream_port);

    void start(boost::asio::io_context& io) override;

private:
    void accept();

    std::string address_;
    std::uint16_t port_;
    std::vector<std::string> blocked_;
    std::string upstream_address_;
    std::uint16_t upstream_port_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
};

} // namespace vessa::lab
