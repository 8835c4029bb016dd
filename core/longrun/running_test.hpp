// The record of the long-run test the engine is running, shared by the test's sampler (which sets
// `finished` when the test ends) and the commands that ask whether a test is running.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "core/state/engine_state.hpp"

namespace vessa::longrun {

struct RunningTest {
    explicit RunningTest(std::int64_t id) : session_id(id) {}

    const std::int64_t session_id;  // the row id in longrun_sessions
    std::atomic<bool> finished{false};
};

// The session id of the recorded test while it has not finished; none otherwise.
std::optional<std::int64_t> current_longrun_session(state::EngineState& state);

} // namespace vessa::longrun
