// A tool stream's messages as the page would receive them: a StreamSink that keeps every message,
// with the cancel flag a test may set to stop the stream.
#pragma once

#include <mutex>
#include <string_view>
#include <vector>

#include "core/runtime/stream_sink.hpp"

namespace vessa::test {

class StreamMessages {
public:
    StreamSink sink()
    {
        return StreamSink{[this](const json::Json& message) {
                              const std::lock_guard lock(mutex_);
                              messages_.push_back(message);
                              return true;
                          },
            cancel};
    }

    std::vector<json::Json> messages() const
    {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

    // The messages whose `event` is `event`, in order.
    std::vector<json::Json> of(std::string_view event) const
    {
        std::vector<json::Json> found;
        for (const auto& message : messages()) {
            if (message["event"] == event) {
                found.push_back(message);
            }
        }
        return found;
    }

    CancelFlag cancel;

private:
    mutable std::mutex mutex_;
    std::vector<json::Json> messages_;
};

} // namespace vessa::test
