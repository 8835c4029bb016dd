// The small records that parts of the engine state hold.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/common/address.hpp"
#include "core/common/clock.hpp"
#include "core/json/json.hpp"
#include "core/runtime/locked.hpp"

namespace vessa::state {

// Under which network key the router (or VPN server) target was last probed, and whether that
// key has had an answer since.
struct AnswerRecord {
    std::string key;
    bool answered = false;
    friend bool operator==(const AnswerRecord&, const AnswerRecord&) = default;
};

// The latest GPU figures, written by the sampler thread.
struct GpuSnapshot {
    float usage_pct = 0.0f;
    std::uint64_t dedicated_mem_bytes = 0;

    json::Json to_json() const;
    friend bool operator==(const GpuSnapshot&, const GpuSnapshot&) = default;
};

// The latest GPU sample. The sampler thread keeps a reference of its own, so the slot outlives
// any one holder; it stays empty until the first sample.
using GpuSampleSlot = PlainLocked<std::optional<GpuSnapshot>>;

// A target's recent round trips, from which the monitor derives its next probe time-out.
struct RttWindow {
    std::optional<double> last_result;  // the latest outcome as it came, usable or not
    std::deque<double> samples;         // at most 20 usable round trips in ms, oldest first
    std::uint32_t misses = 0;           // consecutive outcomes without a usable round trip
    friend bool operator==(const RttWindow&, const RttWindow&) = default;
};

// One entry of the resolver cache: the last address a lookup found and when, and the latest
// lookup that failed since then (a name that never resolved has only the failure).
struct ResolvedEntry {
    std::optional<IpAddress> address;
    Instant resolved_at;
    std::optional<Instant> failed_at;
};

} // namespace vessa::state
