// The traceroute on top of the blocking hop loop: the tool run behind tools_traceroute_start,
// which streams each hop to the page and stores the run, and the collect-all form for callers
// that only want the hop list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/common/error.hpp"
#include "core/events/event_sink.hpp"
#include "core/json/json.hpp"
#include "core/ping/echo_records.hpp"
#include "core/runtime/cancel_flag.hpp"

namespace vessa {
namespace state {
struct EngineState;
}

// not_supported for the text "not-supported", else traceroute_failed with the text as detail.
VessaError traceroute_error_from_text(std::string text);

// The stored result: {hops, reached}, keys sorted.
json::SortedJson traceroute_summary(const std::vector<TracerouteHop>& hops);

struct TracerouteRun {
    std::shared_ptr<state::EngineState> state;
    std::shared_ptr<events::EventSink> sink;
    std::string run_id;
    CancelFlag cancel;
    std::string host;
    IpAddress address;
};

// The whole run: hops as progress events, an error event on failure, the row (none for an IPv6
// target), the finished event, unregistering.
boost::asio::awaitable<void> traceroute_task(TracerouteRun run);

// The hop list, or ipv4_only, not_supported, traceroute_failed or internal. Sends no events.
// With `give_up_after_silent`, the run ends once that many hops in a row from the first gave no
// answer: for a caller that already knows nothing near this end answers.
boost::asio::awaitable<Result<std::vector<TracerouteHop>>> run_traceroute(IpAddress address, CancelFlag cancel,
    std::uint8_t give_up_after_silent = 0);

} // namespace vessa
