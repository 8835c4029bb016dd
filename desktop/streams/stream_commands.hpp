// The stream commands that do not belong to one tool, and what every stream task does with its
// channel.
#pragma once

#include <cstdint>
#include <memory>

#include "core/runtime/cancel_flag.hpp"
#include "desktop/streams/tool_streams.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

// Body of `tool_stream_stop`: asks the stream to stop and answers null at once.
void stop_tool_stream(std::shared_ptr<ToolStreams> streams, std::uint64_t id);

// Sends one message of a stream. A page that has gone refuses it; the stream is then asked to
// stop, so that its task ends at its next check point instead of working for nobody.
bool send_stream_message(platform::Channel& channel, const CancelFlag& cancel, const platform::Json& message);

} // namespace vessa::desktop
