#include "desktop/streams/tool_streams.hpp"

namespace vessa::desktop {

RegisteredStream ToolStreams::register_stream(std::string_view kind)
{
    CancelFlag cancel;
    const std::uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed) + 1;
    std::lock_guard lock(mutex_);
    for (const auto& [running_id, entry] : streams_) {
        if (entry.kind == kind) {
            entry.cancel.cancel();
        }
    }
    streams_.insert_or_assign(id, Entry{std::string(kind), cancel});
    return {id, cancel};
}

void ToolStreams::unregister_stream(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    streams_.erase(id);
}

void ToolStreams::stop_stream(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    if (const auto found = streams_.find(id); found != streams_.end()) {
        found->second.cancel.cancel();
    }
}

bool ToolStreams::is_registered(std::uint64_t id) const
{
    std::lock_guard lock(mutex_);
    return streams_.contains(id);
}

bool ToolStreams::is_stop_requested(std::uint64_t id) const
{
    std::lock_guard lock(mutex_);
    const auto found = streams_.find(id);
    return found != streams_.end() && found->second.cancel.is_cancelled();
}

} // namespace vessa::desktop
