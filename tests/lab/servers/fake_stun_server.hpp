// FakeStunServer: a STUN server (RFC 5389 binding, RFC 5780 behaviour discovery) on one address
// and port, or on two addresses and two ports when it is given its other address: it answers from
// the address and port a CHANGE-REQUEST asks for, and names its other address in OTHER-ADDRESS.
// It can also ignore change requests (answering from where it was asked), as some servers do.
#pragma once

#include "tests/lab/lab_server.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/udp.hpp>

namespace vessa::lab {

struct StunServerSettings {
    std::string address;
    std::uint16_t port = 3478;
    // The second address and port; none for a plain binding server.
    std::optional<std::string> other_address;
    std::uint16_t other_port = 3479;
    // Answer change requests from the socket they came in on, still naming the other address.
    bool ignore_change = false;
};

class FakeStunServer : public LabServer {
public:
    explicit FakeStunServer(StunServerSettings settings);

    void start(boost::asio::io_context& io) override;
    // Binding requests received so far, on any of the server's sockets.
    int requests() const;

private:
    struct Socket {
        boost::asio::ip::udp::socket socket;
        int address_index; // 0 primary, 1 other
        int port_index;
        boost::asio::ip::udp::endpoint sender;
        std::array<std::uint8_t, 1500> buffer{};
    };
    void receive(Socket& socket);
    void answer(Socket& from, std::size_t size);
    Socket* socket_for(int address_index, int port_index);

    StunServerSettings settings_;
    std::vector<std::unique_ptr<Socket>> sockets_;
    mutable std::mutex mutex_;
    int requests_ = 0;
};

} // namespace vessa::lab
