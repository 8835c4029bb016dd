// ToolStreams: the registry of the long-running tools that report through a page channel (path-loss
// trace, path MTU discovery, LAN scan, port scan). It hands out stream ids, keeps each running
// stream's cancel flag so that the page can stop it by id, and asks older streams of a kind to stop
// when a new one of that kind starts. Setup manages one for the process; commands share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/runtime/cancel_flag.hpp"

namespace vessa::desktop {

struct RegisteredStream {
    std::uint64_t id = 0;
    CancelFlag cancel;
};

class ToolStreams {
public:
    // Gives the new stream the next id (the first is 1) and asks every running stream of the same
    // kind to stop; those stay registered until their own tasks remove them.
    RegisteredStream register_stream(std::string_view kind);
    // Called by each stream's task as its last step, however it ended.
    void unregister_stream(std::uint64_t id);
    // Asks the stream to stop; an unknown or finished id changes nothing. Nothing waits for the task.
    void stop_stream(std::uint64_t id);

    bool is_registered(std::uint64_t id) const;
    // True when the id is registered and its stop was asked for.
    bool is_stop_requested(std::uint64_t id) const;

private:
    struct Entry {
        std::string kind;
        CancelFlag cancel;
    };

    // Only the map operation of one call runs under this lock; it is never held across a
    // suspension point.
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Entry> streams_;
    // The last id handed out; taken before the lock.
    std::atomic<std::uint64_t> next_id_{0};
};

} // namespace vessa::desktop
