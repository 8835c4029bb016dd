#include "desktop/streams/stream_commands.hpp"

namespace vessa::desktop {

void stop_tool_stream(std::shared_ptr<ToolStreams> streams, std::uint64_t id)
{
    streams->stop_stream(id);
}

bool send_stream_message(platform::Channel& channel, const CancelFlag& cancel, const platform::Json& message)
{
    if (channel.send(message)) {
        return true;
    }
    cancel.cancel();
    return false;
}

} // namespace vessa::desktop
