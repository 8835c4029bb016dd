// The checks of measure_connection and what they pass to one another.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/diagnosis/measure_connection.hpp"
#include "core/net/network_interface.hpp"

namespace vessa::diagnosis {

// The values kept between checks that are not part of the record.
struct ConnectionRun {
    std::shared_ptr<state::EngineState> state;
    std::string target_id;
    DiagnosisProgress progress;
    DiagnosisEndpoints endpoints;
    bool refresh_interface = true;
    net::NetworkInterfaceInfo interface;
    IpAddress a1;
    IpAddress a2;
    bool has_internet = false;
};

// True when the link is connected and the other checks run.
boost::asio::awaitable<bool> link_check(Measurement& m, ConnectionRun& run);
boost::asio::awaitable<void> router_check(Measurement& m, ConnectionRun& run);
boost::asio::awaitable<void> internet_check(Measurement& m, ConnectionRun& run);
boost::asio::awaitable<void> proxy_step(Measurement& m, ConnectionRun& run);
boost::asio::awaitable<void> login_check(Measurement& m, ConnectionRun& run);
boost::asio::awaitable<void> dns_check(Measurement& m, ConnectionRun& run);
boost::asio::awaitable<void> ipv6_check(Measurement& m, ConnectionRun& run);
// Whether name resolution and IPv6 stay inside the tunnel; a system resolver silent on UDP is
// asked for `tcp_test_name` over TCP.
boost::asio::awaitable<void> vpn_checks(Measurement& m, std::string tcp_test_name);
boost::asio::awaitable<void> mtu_check(Measurement& m, ConnectionRun& run);
boost::asio::awaitable<void> path_check(Measurement& m, ConnectionRun& run);
boost::asio::awaitable<void> reach_check(Measurement& m, ConnectionRun& run);
boost::asio::awaitable<void> speed_check(Measurement& m, ConnectionRun& run);

} // namespace vessa::diagnosis
