// The address a tool run (manual ping, traceroute, path-loss trace, port check) works on.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/common/clock.hpp"
#include "core/common/error.hpp"
#include "core/state/engine_state.hpp"

namespace vessa {

// resolve_host through the engine's resolver cache; no address becomes cannot_resolve with the
// host text as given.
boost::asio::awaitable<Result<IpAddress>> resolve_tool_target(
    state::EngineState& state, std::string host, MonotonicNow now = MonotonicClock::now);

} // namespace vessa
