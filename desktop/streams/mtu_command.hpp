// tool_mtu_start: path MTU discovery as a tool stream. The search reports on the page's channel;
// the stream ends by itself after "done", or earlier when it is stopped or the page goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/mtu/mtu_search.hpp"
#include "core/runtime/cancel_flag.hpp"
#include "desktop/streams/tool_streams.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

// Registers a stream of kind "mtu" (asking an older one to stop), starts its task and answers its id.
std::uint64_t tool_mtu_start(std::shared_ptr<ToolStreams> streams, boost::asio::any_io_executor executor,
    std::string host, std::shared_ptr<platform::Channel> on_event);

// The stream's task: the whole discovery, then the stream's removal from the registry, however
// the discovery ended. `io` is replaceable for tests.
boost::asio::awaitable<void> mtu_task(std::string host, CancelFlag cancel, std::shared_ptr<platform::Channel> channel,
    std::shared_ptr<ToolStreams> streams, std::uint64_t id, mtu::MtuProbeIo io = mtu::system_mtu_probe_io());

} // namespace vessa::desktop
