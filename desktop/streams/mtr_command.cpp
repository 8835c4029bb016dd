#include "desktop/streams/mtr_command.hpp"

#include "core/mtr/mtr_task.hpp"
#include "core/runtime/runtime.hpp"

namespace vessa::desktop {
namespace {

boost::asio::awaitable<void> mtr_stream_task(mtr::MtrTrace trace, std::shared_ptr<ToolStreams> streams,
    std::uint64_t id)
{
    co_await mtr::mtr_task(std::move(trace));
    streams->unregister_stream(id);
}

} // namespace

std::uint64_t tool_mtr_start(std::shared_ptr<state::EngineState> state, std::shared_ptr<ToolStreams> streams,
    boost::asio::any_io_executor executor, std::string host, std::shared_ptr<platform::Channel> on_event)
{
    return start_mtr_stream(std::move(state), std::move(streams), std::move(executor), std::move(host),
        std::move(on_event), mtr::MtrPacing{});
}

std::uint64_t start_mtr_stream(std::shared_ptr<state::EngineState> state, std::shared_ptr<ToolStreams> streams,
    boost::asio::any_io_executor executor, std::string host, std::shared_ptr<platform::Channel> on_event,
    mtr::MtrPacing pacing)
{
    const auto stream = streams->register_stream("mtr");
    mtr::MtrSink sink{[channel = std::move(on_event)](const json::Json& message) { return channel->send(message); },
        stream.cancel};
    mtr::MtrTrace trace{std::move(state), std::move(host), std::move(sink), pacing};
    spawn_detached(executor, mtr_stream_task(std::move(trace), streams, stream.id), "mtr");
    return stream.id;
}

} // namespace vessa::desktop
