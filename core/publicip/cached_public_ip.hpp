// The public address of the current network, looked up at most once per 30 minutes of use and
// cached per network, with the provider's name filled from the offline AS table.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/clock.hpp"
#include "core/publicip/lookup_public_ip.hpp"
#include "core/publicip/network_geo_info.hpp"
#include "core/state/engine_state.hpp"

namespace vessa {

// An entry is answered until it is this old.
inline constexpr std::chrono::seconds kPublicIpCacheLife{1'800};

using PublicIpLookup = std::function<boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>>()>;

// The cached answer when it was stored for `key` fewer than 1,800 whole seconds ago; else a new
// lookup (without proxy), whose record gets the AS name of its address as `isp` when it has none
// and then replaces the entry. A failed lookup answers its error text and leaves the entry as it
// was. The cache lock is never held during the lookup.
boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> cached_public_ip(
    PublicIpCache& cache, std::string key, MonotonicNow now = MonotonicClock::now);

// The same with a given lookup (tests).
boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> cached_public_ip(
    PublicIpCache& cache, std::string key, MonotonicNow now, PublicIpLookup lookup);

// The engine's form: the key is the network of the engine's interface snapshot (taken under its
// lock, released before the cache lock is taken), the cache is the engine's.
boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> cached_public_ip(
    state::EngineState& state, MonotonicNow now = MonotonicClock::now);

} // namespace vessa
