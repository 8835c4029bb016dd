// tool_mtr_start: starts the path-loss trace as a tool stream of kind "mtr".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/mtr/probe_loop.hpp"
#include "desktop/streams/tool_streams.hpp"
#include "desktop/app/framework.hpp"

namespace vessa {
namespace state {
struct EngineState;
}
} // namespace vessa

namespace vessa::desktop {

// Registers the stream (asking an older trace to stop), starts the trace and answers its id.
std::uint64_t tool_mtr_start(std::shared_ptr<state::EngineState> state, std::shared_ptr<ToolStreams> streams,
    boost::asio::any_io_executor executor, std::string host, std::shared_ptr<platform::Channel> on_event);

// The same with another pace (tests that measure the trace itself).
std::uint64_t start_mtr_stream(std::shared_ptr<state::EngineState> state, std::shared_ptr<ToolStreams> streams,
    boost::asio::any_io_executor executor, std::string host, std::shared_ptr<platform::Channel> on_event,
    mtr::MtrPacing pacing);

} // namespace vessa::desktop
