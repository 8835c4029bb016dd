#include "core/net/network_interface.hpp"

#include "core/common/address.hpp"

namespace vessa::net {

void to_json(json::Json& out, const NetworkInterfaceInfo& info)
{
    out = json::Json::object();
    out["name"] = info.name;
    out["description"] = info.description;
    out["interfaceType"] = info.interface_type;
    out["localIp"] = info.local_ip;
    out["gatewayIp"] = info.gateway_ip;
    json::put_if(out, "gatewayNetwork", info.gateway_network);
    json::put_if(out, "networkId", info.network_id);
    if (!info.vpn_peers.empty()) {
        out["vpnPeers"] = info.vpn_peers;
    }
    if (!info.vpn_dns.empty()) {
        out["vpnDns"] = info.vpn_dns;
    }
    if (info.cellular) {
        out["cellular"] = true;
    }
    if (info.ipv6_only) {
        out["ipv6Only"] = true;
    }
}

std::uint8_t cellular_gateway_state(const NetworkInterfaceInfo& info)
{
    if (!info.cellular) {
        return 0;
    }
    auto gateway = parse_ip(info.gateway_ip);
    return gateway && !gateway->is_unspecified() ? 1 : 2;
}

} // namespace vessa::net
