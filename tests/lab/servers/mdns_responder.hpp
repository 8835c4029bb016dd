// MdnsResponder: a device's multicast-DNS side in a lab node, the way small devices (printers,
// speakers) answer: it joins 224.0.0.251 on the interface of `address` and answers every query on
// port 5353, and every query sent straight to it, with unicast answers to the asker (one-shot
// queries from other ports get the asker's ID back). It offers services with instances, their SRV,
// TXT and the host's A record.
#pragma once

#include "tests/lab/lab_server.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/ip/udp.hpp>

namespace vessa::lab {

struct MdnsService {
    std::string type;     // "_ipp._tcp"
    std::string instance; // "Office Printer"
    std::uint16_t port = 0;
    std::vector<std::string> txt; // "key=value" strings
};

class MdnsResponder : public LabServer {
public:
    MdnsResponder(std::string address, std::string host_name, std::vector<MdnsService> services);

    void start(boost::asio::io_context& io) override;

    // The questions asked so far, as "name type" (type in decimal), in order.
    std::vector<std::string> questions() const;

private:
    void receive();
    std::vector<std::uint8_t> answer(std::uint16_t id, const std::vector<std::pair<std::string, std::uint16_t>>& asked) const;

    std::string address_;
    std::string host_name_;
    std::vector<MdnsService> services_;
    std::optional<boost::asio::ip::udp::socket> socket_;
    boost::asio::ip::udp::endpoint sender_;
    std::array<std::uint8_t, 9000> buffer_{};
    mutable std::mutex mutex_;
    std::vector<std::string> questions_;
};

} // namespace vessa::lab
