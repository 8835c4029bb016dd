#include "core/net/network_info_command.hpp"

namespace vessa::net {

boost::asio::awaitable<NetworkInterfaceInfo> get_network_info(std::shared_ptr<state::EngineState> state)
{
    co_return co_await state->network_interface.copy();
}

} // namespace vessa::net
