// The commands that start and stop tool runs (manual ping, traceroute).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/error.hpp"
#include "core/json/json.hpp"
#include "core/ping/echo_records.hpp"
#include "desktop/app/framework.hpp"

namespace vessa {
namespace state {
struct EngineState;
}
} // namespace vessa

namespace vessa::desktop {

// Resolves the host, registers a run and starts it; answers {runId, resolvedIp} before the run
// has necessarily sent anything.
boost::asio::awaitable<Result<json::Json>> tools_ping_start(std::shared_ptr<state::EngineState> state,
    platform::App& app, std::string host, std::uint32_t count, std::uint64_t interval_ms,
    std::optional<PingOptions> options);

// Resolves the host, registers a run and starts the traceroute; an IPv6 target gets its handle
// and then the run's error event.
boost::asio::awaitable<Result<json::Json>> tools_traceroute_start(std::shared_ptr<state::EngineState> state,
    platform::App& app, std::string host);

// Sets the run's cancel flag when it is registered; answers null either way.
boost::asio::awaitable<void> tools_stop(std::shared_ptr<state::EngineState> state, std::string run_id);

} // namespace vessa::desktop
