// NetworkInterfaceInfo: the default adapter as one snapshot. Setup takes one at start and keeps
// it in the engine state; the monitor copies it into every metrics payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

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

// The five adapter keys always; gatewayNetwork and networkId only when set, vpnPeers and vpnDns
// only when not empty, cellular and ipv6Only only when true.
void to_json(json::Json& out, const NetworkInterfaceInfo& info);

// How a mobile connection's gateway looks: 0 not a mobile connection, 1 a usable gateway address,
// 2 none (the carrier hides it or it is unspecified).
std::uint8_t cellular_gateway_state(const NetworkInterfaceInfo& info);

} // namespace vessa::net
