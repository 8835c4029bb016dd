// NetworkInterfaceInfo: the default adapter as one snapshot. Setup takes one at start and keeps
// it in the engine state; the monitor copies it into every metrics payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vessa::net {

struct NetworkInterfaceInfo {
    std::string name;
    std::string description;
    std::string interface_type;
    std::string local_ip = "0.0.0.0";
    std::string gateway_ip = "0.0.0.0";
    std::optional<std::uint64_t> gateway_network;
    std::optional<std::uint64_t> network_id;
    std::vector<std::string> vpn_peers;
    std::vector<std::string> vpn_dns;
    bool cellular = false;
    bool ipv6_only = false;

    friend bool operator==(const NetworkInterfaceInfo&, const NetworkInterfaceInfo&) = default;
};

} // namespace vessa::net
