#include "desktop/streams/scan_commands.hpp"

#include "core/lanscan/lan_scan.hpp"
#include "core/portscan/port_scan.hpp"
#include "core/runtime/runtime.hpp"

namespace vessa::desktop {
namespace {

boost::asio::awaitable<void> port_scan_stream(std::shared_ptr<state::EngineState> state, std::string host,
    std::string preset, std::string custom, StreamSink sink, std::shared_ptr<ToolStreams> streams, std::uint64_t id)
{
    co_await portscan::portscan_task(std::move(state), std::move(host), std::move(preset), std::move(custom),
        std::move(sink));
    streams->unregister_stream(id);
}

boost::asio::awaitable<void> lan_scan_stream(lanscan::ScanRequest request, StreamSink sink,
    std::shared_ptr<ToolStreams> streams, std::uint64_t id)
{
    co_await lanscan::run_lan_scan(std::move(request), std::move(sink));
    streams->unregister_stream(id);
}

StreamSink sink_for(std::shared_ptr<platform::Channel> channel, CancelFlag cancel)
{
    return StreamSink{[channel = std::move(channel)](const json::Json& message) { return channel->send(message); },
        std::move(cancel)};
}

} // namespace

std::uint64_t tool_portscan_start(std::shared_ptr<state::EngineState> state, std::shared_ptr<ToolStreams> streams,
    boost::asio::any_io_executor executor, std::string host, std::string preset, std::string custom,
    std::shared_ptr<platform::Channel> on_event)
{
    const auto stream = streams->register_stream("portscan");
    auto sink = sink_for(std::move(on_event), stream.cancel);
    spawn_detached(executor,
        port_scan_stream(std::move(state), std::move(host), std::move(preset), std::move(custom), std::move(sink),
            streams, stream.id),
        "port scan");
    return stream.id;
}

std::uint64_t tool_lanscan_start(std::shared_ptr<ToolStreams> streams, boost::asio::any_io_executor executor,
    lanscan::ScanRequest request, std::shared_ptr<platform::Channel> on_event)
{
    const auto stream = streams->register_stream("lanscan");
    auto sink = sink_for(std::move(on_event), stream.cancel);
    spawn_detached(executor, lan_scan_stream(std::move(request), std::move(sink), streams, stream.id), "LAN scan");
    return stream.id;
}

} // namespace vessa::desktop
