// Command bodies of the public address: the engine's cached lookup, answered whole or as its
// address text. Both fail with the lookup's error text.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/publicip/network_geo_info.hpp"
#include "core/state/engine_state.hpp"

namespace vessa {

boost::asio::awaitable<std::expected<std::string, std::string>> get_public_ip(std::shared_ptr<state::EngineState> state);
boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> get_network_geo(
    std::shared_ptr<state::EngineState> state);

} // namespace vessa
