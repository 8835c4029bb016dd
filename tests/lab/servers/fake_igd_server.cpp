#include "tests/lab/servers/fake_igd_server.hpp"

namespace vessa::lab {

FakeIgdServer::FakeIgdServer(std::string address, std::uint16_t port, test::FakeIgdConfig config)
    : address_(std::move(address)), port_(port), igd_(std::move(config))
{
}

void FakeIgdServer::start(boost::asio::io_context& io)
{
    igd_.start(io, boost::asio::ip::make_address(address_), port_);
}

} // namespace vessa::lab
