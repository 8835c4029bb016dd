// An engine state for tests of the history database's users: history.sqlite with its schema in a
// given folder, and optionally the real echo clients of a runtime.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>

#include "core/state/engine_state.hpp"

namespace vessa::test {

// Fails the calling test when the database cannot be made. With `echo_executor`, the engine gets
// the echo clients created on it (absent where the namespace allows none).
std::shared_ptr<state::EngineState> engine_with_history_db(const std::filesystem::path& folder,
    std::optional<boost::asio::any_io_executor> echo_executor = std::nullopt,
    state::EngineStateInputs inputs = {});

} // namespace vessa::test
