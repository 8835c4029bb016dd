#include "desktop/streams/mtu_command.hpp"

#include <exception>
#include <utility>

#include "core/mtu/mtu_discovery.hpp"
#include "core/runtime/runtime.hpp"

namespace vessa::desktop {

boost::asio::awaitable<void> mtu_task(std::string host, CancelFlag cancel, std::shared_ptr<platform::Channel> channel,
    std::shared_ptr<ToolStreams> streams, std::uint64_t id, mtu::MtuProbeIo io)
{
    mtu::MtuSink sink{[channel](const json::Json& message) { return channel->send(message); }, cancel};
    try {
        co_await mtu::discover_path_mtu(std::move(host), std::move(sink), std::move(io));
    } catch (...) {
        log_task_failure("path MTU discovery", std::current_exception());
    }
    streams->unregister_stream(id);
}

std::uint64_t tool_mtu_start(std::shared_ptr<ToolStreams> streams, boost::asio::any_io_executor executor,
    std::string host, std::shared_ptr<platform::Channel> on_event)
{
    const auto stream = streams->register_stream("mtu");
    spawn_detached(executor, mtu_task(std::move(host), stream.cancel, std::move(on_event), streams, stream.id),
        "path MTU discovery");
    return stream.id;
}

} // namespace vessa::desktop
