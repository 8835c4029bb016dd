// The blocking half of the path-loss trace: round after round of TTL-limited echoes on one system
// echo handle, the per-hop statistics, and an update to the page after every probed hop. Runs on
// one blocking-pool thread for the life of the trace.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/common/address.hpp"
#include "core/common/error.hpp"
#include "core/mtr/hop_stats.hpp"
#include "core/mtr/mtr_event.hpp"
#include "core/runtime/cancel_flag.hpp"
#include "core/runtime/locked.hpp"

namespace vessa::mtr {

inline constexpr std::uint8_t kHighestTtl = 30;
inline constexpr std::uint8_t kTtlsPastDeepestAnswer = 3;
inline constexpr std::uint8_t kFirstRoundSilenceLimit = 8;
inline constexpr std::uint8_t kLaterRoundSilenceLimit = 255;

// How fast the trace goes. The defaults are the tool's; measurements of the trace itself (tests,
// benchmarks) may run it faster.
struct MtrPacing {
    // Time-out of one hop echo.
    std::chrono::milliseconds echo_timeout{2000};
    // Shortest time per hop: probe, update and pause.
    std::chrono::milliseconds hop_interval{250};
    // Shortest time per round.
    std::chrono::milliseconds round_interval{1000};
    // Pauses are cut into slices of this length, checking the cancel flag between them.
    std::chrono::milliseconds pause_slice{50};
};

// Reverse names shared by the probe loop (which reads them for every update) and the lookups.
using RdnsNames = PlainLocked<RdnsNameMap>;

// Hands a new hop address to the reverse-name lookups; never waits.
using RequestName = std::function<void(Ipv4Address)>;

struct MtrLoopResult {
    std::uint32_t rounds = 0;
    std::optional<VessaError> error;
};

// Sleeps `duration` in slices of at most `slice`; returns at once when `cancel` is or becomes set.
void sleep_unless_cancelled(std::chrono::steady_clock::duration duration, const CancelFlag& cancel,
    std::chrono::milliseconds slice = std::chrono::milliseconds(50));

// Runs until the sink's cancel flag is set; answers the finished rounds, and traceroute_failed
// when no echo handle could be opened at the start of a round. Blocking.
MtrLoopResult mtr_probe_loop(const MtrSink& sink, std::shared_ptr<RdnsNames> names, RequestName request_name,
    Ipv4Address destination, const MtrPacing& pacing = {}, NetworkLookup lookup = asn_lookup);

} // namespace vessa::mtr
