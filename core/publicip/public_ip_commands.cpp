#include "core/publicip/public_ip_commands.hpp"

#include "core/publicip/cached_public_ip.hpp"

namespace vessa {

boost::asio::awaitable<std::expected<std::string, std::string>> get_public_ip(std::shared_ptr<state::EngineState> state)
{
    auto info = co_await cached_public_ip(*state);
    if (!info) {
        co_return std::unexpected(std::move(info.error()));
    }
    co_return std::move(info->ip);
}

boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> get_network_geo(
    std::shared_ptr<state::EngineState> state)
{
    co_return co_await cached_public_ip(*state);
}

} // namespace vessa
