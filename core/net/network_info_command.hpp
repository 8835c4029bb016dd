// get_network_info: the engine's start-up snapshot of the default adapter, copied under its lock.
// It takes no new snapshot.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/net/network_interface.hpp"
#include "core/runtime/locked.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::net {

boost::asio::awaitable<NetworkInterfaceInfo> get_network_info(AsyncLocked<NetworkInterfaceInfo>& network_interface);
boost::asio::awaitable<NetworkInterfaceInfo> get_network_info(state::EngineState& state);

} // namespace vessa::net
