// The path-loss trace as one async task: resolve the host, run the probe loop on the blocking
// pool with reverse names in the background, and frame its updates with "started" and "finished"
// (after "error" when it failed).
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/mtr/mtr_event.hpp"
#include "core/mtr/probe_loop.hpp"

namespace vessa {
namespace state {
struct EngineState;
}
} // namespace vessa

namespace vessa::mtr {

struct MtrTrace {
    std::shared_ptr<state::EngineState> state;
    // As the page gave it.
    std::string host;
    MtrSink sink;
    MtrPacing pacing;
};

// The whole trace; returns after "finished" has been sent. The caller removes the stream.
boost::asio::awaitable<void> mtr_task(MtrTrace trace);

} // namespace vessa::mtr
