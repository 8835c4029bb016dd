// FakeNtpServer: an SNTP server on UDP port 123 of one address whose clock runs at a chosen offset
// from the machine's, and which can misbehave the ways real servers do: a kiss-of-death, an
// unsynchronised leap indicator, replies that echo the wrong origin, short packets, silence.
#pragma once

#include "tests/lab/lab_server.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/ip/udp.hpp>

namespace vessa::lab {

enum class NtpBehaviour : std::uint8_t {
    normal,
    kiss_rate,     // stratum 0, reference id "RATE"
    leap_alarm,    // leap indicator 3
    wrong_origin,  // the origin timestamp is not the request's transmit timestamp
    short_packet,  // 20 bytes of a reply
    silent,
    short_then_silent, // the first request gets a short packet, later ones nothing
};

struct NtpServerSettings {
    std::chrono::nanoseconds offset{0};   // the server's clock minus the machine's
    NtpBehaviour behaviour = NtpBehaviour::normal;
    std::uint8_t stratum = 2;
    std::uint16_t port = 123;
};

class FakeNtpServer : public LabServer {
public:
    FakeNtpServer(std::string address, NtpServerSettings settings = {});

    void start(boost::asio::io_context& io) override;
    void set(NtpServerSettings settings);
    int requests() const;

private:
    void receive();

    std::string address_;
    std::optional<boost::asio::ip::udp::socket> socket_;
    boost::asio::ip::udp::endpoint sender_;
    std::array<std::uint8_t, 512> buffer_{};

    mutable std::mutex mutex_;
    NtpServerSettings settings_;
    int requests_ = 0;
};

} // namespace vessa::lab
