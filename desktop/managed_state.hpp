// The values the application manages for its commands: one value per type, registered by setup
// before the first page call is handled and kept until the process ends.
#pragma once

#include <memory>

namespace vessa::state {
struct EngineState;
}

namespace vessa::desktop {

class ToolStreams;

struct ManagedState {
    std::shared_ptr<state::EngineState> engine;
    std::shared_ptr<ToolStreams> streams;

    // A type that is already registered keeps its first value.
    void manage(std::shared_ptr<state::EngineState> value)
    {
        if (!engine) {
            engine = std::move(value);
        }
    }
    void manage(std::shared_ptr<ToolStreams> value)
    {
        if (!streams) {
            streams = std::move(value);
        }
    }
};

} // namespace vessa::desktop
