// tool_portscan_start and tool_lanscan_start: the two scans as tool streams. Each registers its
// stream (asking an older scan of its kind to stop), starts its task and answers the id at once;
// the task removes the stream from the registry as its last step, however the scan ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/lanscan/scan_request.hpp"
#include "desktop/streams/tool_streams.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::desktop {

std::uint64_t tool_portscan_start(std::shared_ptr<state::EngineState> state, std::shared_ptr<ToolStreams> streams,
    boost::asio::any_io_executor executor, std::string host, std::string preset, std::string custom,
    std::shared_ptr<platform::Channel> on_event);

std::uint64_t tool_lanscan_start(std::shared_ptr<ToolStreams> streams, boost::asio::any_io_executor executor,
    lanscan::ScanRequest request, std::shared_ptr<platform::Channel> on_event);

} // namespace vessa::desktop
