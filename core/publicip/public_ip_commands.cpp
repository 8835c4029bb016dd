#include "core/publicip/public_ip_commands.hpp"

#include "core/publicip/cached_public_ip.hpp"

namespace vessa {

boost::asio::awaitable<std::expected<std::string, std::string>> get_public_ip(std::shared_ptr<state::EngineState> state)
{
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    auto lookup = cached_public_ip(*state);
    auto info = co_await std::move(lookup);
    if (!info) {
        co_return std::unexpected(std::move(info.error()));
    }
    co_return std::move(info->ip);
}

boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> get_network_geo(
    std::shared_ptr<state::EngineState> state)
{
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    auto lookup = cached_public_ip(*state);
    auto info = co_await std::move(lookup);
    co_return info;
}

} // namespace vessa
