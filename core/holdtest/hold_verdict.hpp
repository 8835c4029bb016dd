// Turning a finished hold test's records into its answer: the verdict with its figures, and the
// held connection's bytes per 100 ms for the report's chart. Pure functions of finished lists.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/holdtest/hold_records.hpp"

namespace vessa::holdtest {

// The openedMs of the first record with `index` that opened, or nothing.
std::optional<std::uint32_t> opened_ms_of(std::span<const Connection> connections, std::uint8_t index);

// `connections` sorted by index; `exchanges` in recorded order.
HoldResult hold_verdict(std::span<const Connection> connections, std::span<const Exchange> exchanges);

// The held connection's samples in 100 ms buckets counted from `start_ms`; empty buckets have no
// pair, and only the last pair is merged into.
std::vector<TimelinePoint> hold_timeline(std::span<const ByteSample> samples, std::uint32_t start_ms);

} // namespace vessa::holdtest
