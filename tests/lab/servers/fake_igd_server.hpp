// FakeIgdServer: the HTTP side of a UPnP device (description and SOAP control) in a lab node, on
// `address`:`port`. The behaviour is the test support's FakeIgd.
#pragma once

#include "tests/lab/lab_server.hpp"
#include "tests/support/fake_igd.hpp"

#include <cstdint>
#include <string>

namespace vessa::lab {

class FakeIgdServer : public LabServer {
public:
    FakeIgdServer(std::string address, std::uint16_t port, test::FakeIgdConfig config);

    void start(boost::asio::io_context& io) override;

    test::FakeIgd& igd() { return igd_; }
    std::string description_url() const { return igd_.description_url(address_); }

private:
    std::string address_;
    std::uint16_t port_;
    test::FakeIgd igd_;
};

} // namespace vessa::lab
