// Waiting in a test until every tool run has removed itself from the engine's registry.
#pragma once

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "tests/support/eventually.hpp"

namespace vessa::test {

// True once the registry is empty (a run removes itself as its last step, which a busy machine may
// run late), checked for as long as `eventually` waits.
inline bool tool_run_registry_empties(Runtime& runtime, state::EngineState& state)
{
    return eventually([&] {
        return runtime.block_on([](state::EngineState& engine) -> boost::asio::awaitable<bool> {
            auto runs = co_await engine.tool_run_registry.lock();
            co_return runs->empty();
        }(state));
    });
}

} // namespace vessa::test
