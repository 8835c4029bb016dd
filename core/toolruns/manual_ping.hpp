// The manual ping run behind tools_ping_start: a series of echoes to one address, each reported
// as it completes, summarised and stored as one `tool_runs` row at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/events/event_sink.hpp"
#include "core/json/json.hpp"
#include "core/ping/echo_records.hpp"
#include "core/runtime/cancel_flag.hpp"
#include "core/toolruns/tool_events.hpp"

namespace vessa {
namespace state {
struct EngineState;
}

inline constexpr std::uint32_t kPingUnboundedTotal = 100'000;
inline constexpr std::uint32_t kPingLargestCount = 1'000;

// 100,000 for a count of 0, else the count cut to 1,000.
std::uint32_t ping_probe_total(std::uint32_t count);
// The pause between probes: 100 to 5,000 ms.
std::chrono::milliseconds ping_interval(std::uint64_t interval_ms);

// The stored result: counts, loss, min/avg/max/mdev/jitter, the options as given and every probe;
// keys sorted at every level.
json::SortedJson ping_summary(std::span<const ManualPingProbe> probes, const PingOptions& options);

struct ManualPingRun {
    std::shared_ptr<state::EngineState> state;
    std::shared_ptr<events::EventSink> sink;
    std::string run_id;
    CancelFlag cancel;
    std::string host;
    IpAddress address;
    std::uint32_t count = 0;
    std::uint64_t interval_ms = 0;
    PingOptions options;
};

// The whole run: probes with their progress events, the row, the finished event, unregistering.
boost::asio::awaitable<void> manual_ping_task(ManualPingRun run);

} // namespace vessa
