// NetbiosResponder: a Windows or Samba host's NetBIOS name service in a lab node: it answers node
// status queries on UDP 137 of `address` with its name table (the computer name, unique, suffixes
// 00 and 20, and the workgroup, a group name with suffix 00).
#pragma once

#include "tests/lab/lab_server.hpp"

#include <array>
#include <atomic>
#include <optional>
#include <string>

#include <boost/asio/ip/udp.hpp>

namespace vessa::lab {

class NetbiosResponder : public LabServer {
public:
    NetbiosResponder(std::string address, std::string name, std::string workgroup);

    void start(boost::asio::io_context& io) override;

    // Node status queries answered so far.
    int queries() const { return queries_; }

private:
    void receive();

    std::string address_;
    std::string name_;
    std::string workgroup_;
    std::optional<boost::asio::ip::udp::socket> socket_;
    boost::asio::ip::udp::endpoint sender_;
    std::array<std::uint8_t, 1024> buffer_{};
    std::atomic<int> queries_{0};
};

} // namespace vessa::lab
