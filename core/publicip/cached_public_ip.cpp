#include "core/publicip/cached_public_ip.hpp"

#include "core/asndb/asn_database.hpp"
#include "core/common/address.hpp"

namespace vessa {

boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> cached_public_ip(
    PublicIpCache& cache, std::string key, MonotonicNow now, PublicIpLookup lookup)
{
    {
        auto entry = co_await cache.lock();
        if (*entry && (*entry)->network_key == key) {
            const auto age = std::chrono::duration_cast<std::chrono::seconds>(now() - (*entry)->stored_at);
            if (age < kPublicIpCacheLife) {
                co_return (*entry)->info;
            }
        }
    }
    auto found = co_await lookup();
    if (!found) {
        co_return std::unexpected(std::move(found.error()));
    }
    NetworkGeoInfo info = std::move(*found);
    if (info.isp.empty()) {
        if (auto network = asn_for_address(parse_ip(info.ip))) {
            info.isp = std::move(network->name);
        }
    }
    auto fresh = std::make_shared<const net::PublicIpCacheEntry>(net::PublicIpCacheEntry{info, std::move(key), now()});
    co_await cache.replace(std::move(fresh));
    co_return info;
}

boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> cached_public_ip(
    PublicIpCache& cache, std::string key, MonotonicNow now)
{
    return cached_public_ip(cache, std::move(key), std::move(now), [] { return lookup_public_ip(); });
}

boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> cached_public_ip(
    state::EngineState& state, MonotonicNow now)
{
    std::string key;
    {
        auto network = co_await state.network_interface.lock();
        key = network_key(network->local_ip, network->gateway_ip);
    }
    co_return co_await cached_public_ip(state.public_ip_cache, std::move(key), std::move(now));
}

} // namespace vessa
