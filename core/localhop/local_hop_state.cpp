#include "core/localhop/local_hop_state.hpp"

#include "core/net/network_interface.hpp"

namespace vessa::localhop {

LocalHopState reset_local_hop(std::string key)
{
    LocalHopState state;
    state.key = std::move(key);
    return state;
}

std::string network_key(const net::NetworkInterfaceInfo& info)
{
    std::string key = info.gateway_ip + "|" + info.local_ip + "|";
    key += info.network_id ? "#" + std::to_string(*info.network_id) : std::string("-");
    return key;
}

} // namespace vessa::localhop
