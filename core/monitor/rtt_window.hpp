// Per-target round-trip windows and the adaptive probe time-out: a slow but healthy target is
// given time to answer, a fast one does not make the tick wait long for a lost echo, and the
// internet target escalates to its captive-portal and TCP checks once its echoes start failing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/state/parts.hpp"

namespace vessa::monitor {

inline constexpr std::size_t kRttWindowLength = 20;

// A latency that counts: finite and not negative (negative zero included).
bool usable_latency(std::optional<double> latency_ms);

// Records one outcome. A usable one resets the misses and joins the ring (the oldest leaves at
// 20); anything else is a miss, and five misses in a row empty the ring of any target but "wan".
void push_rtt_sample(state::RttWindow& window, std::optional<double> latency_ms, bool is_wan);

// The time-out of the next probe, 900 to 3,000 ms: 2.75 × the 90th percentile of the window
// (defaults 1,500 ms for "wan", 900 ms otherwise); "wan" waits longer while it keeps missing.
std::chrono::milliseconds probe_timeout(std::string_view target_id, const state::RttWindow* window);

// Whether the internet probe adds its captive-portal check and TCP pair this tick.
bool wan_escalation(const state::RttWindow* wan_window, std::optional<std::uint32_t> wan_icmp_misses);

} // namespace vessa::monitor
