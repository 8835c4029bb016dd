// The long-run commands: starting and stopping a test, and the session store's four commands.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/error.hpp"
#include "core/json/json.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::longrun {

// longrun_start: reads and validates the config, inserts the session and starts the sampling
// task. {session_id, targets}.
boost::asio::awaitable<Result<json::Json>> longrun_start(std::shared_ptr<state::EngineState> state, std::string config);

// Stops the running test and returns once it has ended and its row is closed; at once when none.
boost::asio::awaitable<void> stop_longrun(std::shared_ptr<state::EngineState> state);

// longrun_stop.
boost::asio::awaitable<void> longrun_stop(std::shared_ptr<state::EngineState> state);

// Writes what the running test has buffered (before a read of its samples, and at exit).
void flush_running_longrun(state::EngineState& state);

// longrun_sessions, longrun_samples and longrun_set_summary run their statements on the
// blocking pool; longrun_delete in its task.
boost::asio::awaitable<std::expected<json::Json, std::string>> longrun_sessions(std::shared_ptr<state::EngineState> state);
boost::asio::awaitable<std::expected<json::Json, std::string>> longrun_samples(std::shared_ptr<state::EngineState> state,
    std::int64_t session_id, std::int64_t after_id, std::uint32_t limit);
boost::asio::awaitable<std::expected<void, std::string>> longrun_set_summary(std::shared_ptr<state::EngineState> state,
    std::int64_t session_id, json::Json summary);
boost::asio::awaitable<std::expected<void, std::string>> longrun_delete(std::shared_ptr<state::EngineState> state,
    std::int64_t session_id);

} // namespace vessa::longrun
