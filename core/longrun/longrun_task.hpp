// Running a long-run test: the sampling task that probes every target once a round, the probe of
// one target, and the writing of buffered samples.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/longrun/longrun_config.hpp"
#include "core/longrun/running_test.hpp"
#include "core/net/network_interface.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::longrun {

// What one round hands the probe of one target.
struct ProbeRound {
    std::size_t index = 0;           // the target's place in the list
    std::uint16_t seed = 0;          // the test's random echo base
    std::uint16_t round = 0;         // the round counter, used as the echo sequence
    std::chrono::milliseconds limit; // the probe time limit
    net::NetworkInterfaceInfo network_interface;
};

// The probe's outcome: nothing when the target gives no sample this round (a router on a mobile
// connection, or without a usable gateway address); else the round trip, or none when lost.
using ProbeOutcome = std::optional<std::optional<double>>;

boost::asio::awaitable<ProbeOutcome> longrun_probe(std::shared_ptr<state::EngineState> state, LongRunTarget target,
    ProbeRound round);

// Writes the test's pending samples in one transaction. A batch that cannot be written goes back
// to the pending list, to be retried by the next write.
void flush_longrun_samples(state::EngineState& state, RunningTest& test);

struct TaskSettings {
    std::uint64_t interval_ms = 1'000;
    std::uint64_t duration_s = 0;  // 0: until stopped
};

// The sampling task: a round at every tick until the duration has passed or the test is stopped,
// samples written at least every 10 s, then the last write, the session's end, `finished` and
// `done`.
boost::asio::awaitable<void> longrun_task(std::shared_ptr<state::EngineState> state, std::vector<LongRunTarget> targets,
    std::shared_ptr<RunningTest> test, TaskSettings settings);

} // namespace vessa::longrun
