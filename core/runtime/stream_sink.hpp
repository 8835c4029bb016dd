// Where a tool stream's messages go: the page's channel and the stream's cancel flag. A message
// the page can no longer take sets the flag, so the stream stops at its next check instead of
// working for nobody; later messages are still attempted.
#pragma once

#include <functional>

#include "core/json/json.hpp"
#include "core/runtime/cancel_flag.hpp"

namespace vessa {

struct StreamSink {
    // Delivers one message; false when the receiver has gone.
    std::function<bool(const json::Json&)> deliver;
    CancelFlag cancel;

    void send(const json::Json& message) const
    {
        if (!deliver || !deliver(message)) {
            cancel.cancel();
        }
    }
};

} // namespace vessa
