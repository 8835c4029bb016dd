#include "core/longrun/running_test.hpp"

namespace vessa::longrun {

std::optional<std::int64_t> current_longrun_session(state::EngineState& state)
{
    return state.longrun.with([](const std::shared_ptr<RunningTest>& test) -> std::optional<std::int64_t> {
        if (!test || test->finished.load()) {
            return std::nullopt;
        }
        return test->session_id;
    });
}

} // namespace vessa::longrun
