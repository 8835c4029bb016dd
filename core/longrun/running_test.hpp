// The record of the long-run test the engine is running, shared by the test's sampling task, the
// engine's long-run slot and whoever stops the test or reads its samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/async_latch.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::longrun {

// One measurement waiting to be written.
struct LongRunSample {
    std::string target;               // the target's key
    std::int64_t ts_ms = 0;           // the start of the round
    std::optional<double> latency_ms; // none: lost

    friend bool operator==(const LongRunSample&, const LongRunSample&) = default;
};

// Samples taken but not yet written. A write that fails puts its batch back in front, so the next
// write retries it; the list keeps at most `capacity` samples, dropping the oldest, so a database
// that stays unwritable cannot grow it without end.
class PendingSamples {
public:
    // About four hours of six targets sampled every second.
    static constexpr std::size_t kDefaultCapacity = 100'000;

    explicit PendingSamples(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    void append(std::vector<LongRunSample> samples);
    // Everything pending, oldest first, leaving the list empty.
    std::vector<LongRunSample> take_all();
    // A batch that could not be written goes back before what was added meanwhile.
    void put_back(std::vector<LongRunSample> batch);

    std::size_t size() const;
    // Samples dropped because the list was full.
    std::uint64_t dropped() const;

private:
    void trim();  // under mutex_

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<LongRunSample> samples_;  // guarded by mutex_
    std::uint64_t dropped_ = 0;          // guarded by mutex_
};

struct RunningTest {
    explicit RunningTest(std::int64_t id) : session_id(id) {}

    const std::int64_t session_id;  // the row id in longrun_sessions
    PendingSamples pending;
    std::atomic<bool> finished{false};  // set once by the sampling task as it ends
    AsyncLatch stop;                    // given by a stopper; the task sees it at its next wait
    AsyncLatch done;                    // set by the sampling task as its very last step
};

// The session id of the recorded test while it has not finished; none otherwise.
std::optional<std::int64_t> current_longrun_session(state::EngineState& state);

} // namespace vessa::longrun
