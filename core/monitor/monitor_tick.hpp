// The monitor loop and its tick: once a second every monitored target is probed at once, the
// samples become readings, a score and incidents, and one VessaMetrics goes to the event sink.
#pragma once

#include <chrono>
#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/events/event_sink.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::monitor {

// How long the tick waits for a service target's name it has never resolved; a name it knows (or
// knows to fail) answers at once from the cache while a due lookup runs on beside the ticks.
inline constexpr std::chrono::milliseconds kTickLookupLimit{250};
// The shortest wait between two tick starts, whatever the configured interval.
inline constexpr std::uint64_t kShortestIntervalMs = 250;

// How long a tick's probes may take: most of the interval, the rest left for the results.
std::chrono::milliseconds tick_budget(std::uint64_t interval_ms);

// The least time a tick's probes wait for their answers. The monitor keeps none and waits as its
// own time-outs say; a tick on a crowded machine that must not read a late answer as a lost one
// (a test's) is given a wait no load reaches, and the tick's deadline moves out with it.
struct TickWaits {
    std::chrono::milliseconds least{0};
};

// One tick. Nothing on success, else one of "no readings available", "missing gateway reading",
// "missing wan reading"; a tick that fails sends no metrics but keeps what it recorded.
boost::asio::awaitable<std::optional<std::string>> monitor_tick(std::shared_ptr<state::EngineState> engine,
    std::shared_ptr<events::EventSink> sink, std::uint16_t seed, std::uint16_t tick, TickWaits waits = {});

// Runs ticks forever: each starts `interval` (at least 250 ms) after the previous one started, at
// once when the previous one took longer, or early when the engine's wake-up signal fires.
boost::asio::awaitable<void> monitor_loop(std::shared_ptr<state::EngineState> engine,
    std::shared_ptr<events::EventSink> sink);

// Starts monitor_loop on a strand of `executor`.
void start_monitor_loop(const boost::asio::any_io_executor& executor, std::shared_ptr<state::EngineState> engine,
    std::shared_ptr<events::EventSink> sink);

} // namespace vessa::monitor
