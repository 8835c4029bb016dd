// get_network_info: the engine's start-up snapshot of the default adapter, copied under its lock.
// It takes no new snapshot. One function, not an overload set, so the command table can name it.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/net/network_interface.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::net {

boost::asio::awaitable<NetworkInterfaceInfo> get_network_info(std::shared_ptr<state::EngineState> state);

} // namespace vessa::net
