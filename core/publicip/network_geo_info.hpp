// The public address of the current network and where it is, as the page and the diagnosis see it,
// and the per-network cache of it that the engine state holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/clock.hpp"
#include "core/json/json.hpp"
#include "core/runtime/locked.hpp"

namespace vessa {

struct NetworkGeoInfo {
    std::string ip;      // as the trace endpoint wrote it; always parses as an address
    std::string isp;     // the provider's name from the AS table, or empty
    std::string city;    // always empty: the trace endpoint does not say
    std::string region;  // always empty
    std::string country; // two-letter code, or empty

    // {"ip", "isp", "city", "region", "country"} in that order, empty texts as "".
    json::Json to_json() const;
    friend bool operator==(const NetworkGeoInfo&, const NetworkGeoInfo&) = default;
};

// A proxy the lookup goes through instead of the system's proxy settings.
struct ProxyEndpoint {
    std::string host;
    std::uint16_t port = 0;
    bool socks = false;
};

} // namespace vessa

namespace vessa::net {

// The one cached answer, for the network it was found on.
struct PublicIpCacheEntry {
    NetworkGeoInfo info;
    std::string network_key; // "localIp|gatewayIp" of the network interface snapshot
    Instant stored_at;
};

} // namespace vessa::net

namespace vessa {

// Null until the first successful lookup.
using PublicIpCache = AsyncLocked<std::shared_ptr<const net::PublicIpCacheEntry>>;

// The cache key of a network: its local and gateway addresses joined by "|".
std::string network_key(const std::string& local_ip, const std::string& gateway_ip);

} // namespace vessa
