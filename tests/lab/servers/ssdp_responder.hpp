// SsdpResponder: a UPnP device's SSDP side in a lab node. It joins the SSDP multicast group on the
// interface that holds `address`, and answers every M-SEARCH with its configured answers, sent
// from `address` to the searcher, after a delay.
#pragma once

#include "tests/lab/lab_server.hpp"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vessa::lab {

class SsdpResponder : public LabServer {
public:
    // `answers` are sent as they are, one datagram each, `delay` after each search.
    SsdpResponder(std::string address, std::vector<std::string> answers,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    void start(boost::asio::io_context& io) override;

    // The M-SEARCH requests received so far, as sent.
    std::vector<std::string> searches() const;

    // A search answer pointing at `location`.
    static std::string answer(const std::string& location,
                              const std::string& st = "urn:schemas-upnp-org:device:InternetGatewayDevice:1");

private:
    void receive();

    std::string address_;
    std::vector<std::string> answers_;
    std::chrono::milliseconds delay_;
    std::optional<boost::asio::ip::udp::socket> group_socket_;
    std::optional<boost::asio::ip::udp::socket> reply_socket_;
    boost::asio::ip::udp::endpoint sender_;
    std::array<char, 2048> buffer_{};
    std::list<boost::asio::steady_timer> timers_;
    mutable std::mutex mutex_;
    std::vector<std::string> searches_;
};

} // namespace vessa::lab
