// Gateway discovery for the local-hop analysis: an SSDP search on the local network, a fetch of
// each answering device's description, and the gateway query of the first Internet Gateway Device.
#pragma once

#include <chrono>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/upnp/query_igd.hpp"
#include "core/upnp/router_info.hpp"
#include "core/upnp/upnp_http.hpp"

namespace vessa::upnp {

struct IgdDiscovery {
    std::optional<RouterInfo> router;
    // The router's externalIp, when it is an IPv4 address.
    std::optional<Ipv4Address> wan_address;
};

struct DiscoveryLimits {
    std::chrono::milliseconds listen_after_last_send{2'600};
    std::size_t max_locations = 6;
    std::chrono::seconds fetch_time_limit{14};
    std::chrono::seconds query_time_limit{kQueryTimeLimit};
    // Each HTTP request to the device, its body included.
    std::chrono::milliseconds request_timeout{kRequestTimeout};
};

// Runs the whole exchange and never fails: any failure skips its step, the worst outcome is the
// empty result. `gateway` (the default gateway's address) puts that device's answers first. The
// search leaves from the local address that local_address_for picks for the multicast group.
boost::asio::awaitable<IgdDiscovery> discover_igd(std::optional<Ipv4Address> gateway, DiscoveryLimits limits = {});

} // namespace vessa::upnp
