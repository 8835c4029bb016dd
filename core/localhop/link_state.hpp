// The WAN link check the monitor tick starts while the modem stays silent: whether the UPnP
// gateway reports its WAN link up or down, to tell a dead line from a dead modem.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/localhop/local_hop_state.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::localhop {

// "up" or "down" in any ASCII letter case; anything else, or nothing, is unknown.
LinkState link_state_of(std::optional<std::string_view> physical_link);

// Asks the gateway and stores the answer in `link`, but only while `last_link_check` is still set
// (the tick clears it when the modem answers again, and a late answer is then dropped).
boost::asio::awaitable<void> refresh_link_state(std::shared_ptr<state::EngineState> state,
                                                std::optional<Ipv4Address> router);

} // namespace vessa::localhop
