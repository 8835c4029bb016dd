#include "core/net/network_info_command.hpp"

namespace vessa::net {

boost::asio::awaitable<NetworkInterfaceInfo> get_network_info(AsyncLocked<NetworkInterfaceInfo>& network_interface)
{
    co_return co_await network_interface.copy();
}

boost::asio::awaitable<NetworkInterfaceInfo> get_network_info(state::EngineState& state)
{
    co_return co_await state.network_interface.copy();
}

} // namespace vessa::net
