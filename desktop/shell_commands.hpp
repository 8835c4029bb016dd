// The small commands of the desktop shell; all but get_ping_mode answer on the event loop's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/state/engine_state.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

// "icmp" when the engine holds an ICMP socket client for IPv4; otherwise "tcp-fallback", or
// "tcp-fallback-opted-out" where an administrator turned the ICMP permission off for this copy
// (elevation.hpp), so that the page offers no grant. Finding that out may take a moment, on the
// blocking pool.
boost::asio::awaitable<std::string> get_ping_mode(std::shared_ptr<state::EngineState> state);

// The session id of the long-run test that is running, or null when none runs.
std::optional<std::int64_t> longrun_running(std::shared_ptr<state::EngineState> state);

// Shows, un-minimizes and focuses the window "main".
void show_main_window(platform::App& app);

// Asks the event loop to end the process with exit code 0 once this call has returned.
void quit_app(platform::App& app);

} // namespace vessa::desktop
