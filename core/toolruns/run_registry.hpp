// The registry of running tool runs (manual pings, traceroutes): run id to the run's cancel flag.
// A start command registers the run, `tools_stop` sets its flag, and the run removes its own
// entry as its very last step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/cancel_flag.hpp"
#include "core/runtime/locked.hpp"

namespace vessa {

using ToolRunRegistry = AsyncLocked<std::unordered_map<std::string, CancelFlag>>;

// A run id: the number as exactly 16 lower-case hexadecimal digits.
std::string format_run_id(std::uint64_t number);

struct RegisteredRun {
    std::string run_id;
    CancelFlag cancel;
};

// Draws a fresh random run id and registers a new, unset cancel flag under it (an entry with
// the same id would be replaced).
boost::asio::awaitable<RegisteredRun> register_tool_run(ToolRunRegistry& registry);

// Sets the cancel flag of the run, when it is registered; the entry stays until the run ends.
boost::asio::awaitable<void> stop_tool_run(ToolRunRegistry& registry, std::string run_id);

// Removes the run's entry; the run's last step.
boost::asio::awaitable<void> unregister_tool_run(ToolRunRegistry& registry, std::string run_id);

} // namespace vessa
