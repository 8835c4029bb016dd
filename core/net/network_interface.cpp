#include "core/net/network_interface.hpp"

namespace vessa::net {

json::Json to_json(const NetworkInterfaceInfo& info)
{
    json::Json object = json::Json::object();
    object["name"] = info.name;
    object["description"] = info.description;
    object["interfaceType"] = info.interface_type;
    object["localIp"] = info.local_ip;
    object["gatewayIp"] = info.gateway_ip;
    json::put_if(object, "gatewayNetwork", info.gateway_network);
    json::put_if(object, "networkId", info.network_id);
    if (!info.vpn_peers.empty()) {
        object["vpnPeers"] = info.vpn_peers;
    }
    if (!info.vpn_dns.empty()) {
        object["vpnDns"] = info.vpn_dns;
    }
    if (info.cellular) {
        object["cellular"] = true;
    }
    if (info.ipv6_only) {
        object["ipv6Only"] = true;
    }
    return object;
}

} // namespace vessa::net
