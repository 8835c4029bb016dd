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

// A target's recent round trips in milliseconds, oldest first; the monitor sets the length.
using RttWindow = std::deque<double>;

// One entry of the resolver cache.
struct ResolvedEntry {
    IpAddress address;
    Instant resolved_at;
};

} // namespace vessa::state
