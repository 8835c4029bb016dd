#include "core/toolruns/traceroute.hpp"

#include <algorithm>
#include <exception>
#include <expected>
#include <functional>
#include <optional>

#include "core/common/address_text.hpp"
#include "core/common/clock.hpp"
#include "core/runtime/blocking.hpp"
#include "core/state/engine_state.hpp"
#include "core/toolruns/run_registry.hpp"
#include "core/toolruns/save_tool_run.hpp"
#include "core/ping/system_echo.hpp"

namespace vessa {

namespace {

// Runs the blocking hop loop, handing each hop to `on_hop` as soon as it is known (on the pool's
// thread, so the page sees hops while later TTLs are still probed). Nothing when the loop ended
// well, else the error.
boost::asio::awaitable<std::optional<VessaError>> trace(Ipv4Address destination, CancelFlag cancel,
    HopSink on_hop)
{
    auto job = [destination, cancel, on_hop] { return trace_hops(destination, on_hop, cancel); };
    std::optional<VessaError> error;
    try {
        auto outcome = co_await run_blocking(std::move(job));
        if (!outcome) {
            error = traceroute_error_from_text(outcome.error());
        }
    } catch (const std::exception& failure) {
        error = VessaError::internal(std::string("traceroute task: ") + failure.what());
    }
    co_return error;
}

} // namespace

VessaError traceroute_error_from_text(std::string text)
{
    if (text == "not-supported") {
        return VessaError::not_supported();
    }
    return VessaError::traceroute_failed(std::move(text));
}

json::SortedJson traceroute_summary(const std::vector<TracerouteHop>& hops)
{
    json::SortedJson list = json::SortedJson::array();
    bool reached = false;
    for (const auto& hop : hops) {
        list.push_back(json::sorted(hop.to_json()));
        reached = reached || hop.reached;
    }
    json::SortedJson summary = json::SortedJson::object();
    summary["hops"] = std::move(list);
    summary["reached"] = reached;
    return summary;
}

boost::asio::awaitable<void> traceroute_task(TracerouteRun run)
{
    const std::uint64_t started = now_unix_ms();
    if (!run.address.is_v4()) {
        run.sink->emit_tool_event(TracerouteError{run.run_id, VessaError::ipv4_only()});
        run.sink->emit_tool_event(TracerouteFinished{run.run_id, false});
        co_await unregister_tool_run(run.state->tool_run_registry, run.run_id);
        co_return;
    }

    // Filled by the blocking loop only, read after it has ended.
    auto hops = std::make_shared<std::vector<TracerouteHop>>();
    HopSink on_hop = [hops, sink = run.sink, run_id = run.run_id](const TracerouteHop& hop) {
        hops->push_back(hop);
        sink->emit_tool_event(TracerouteProgress{run_id, hop});
        return true;
    };
    const auto error = co_await trace(run.address.to_v4(), run.cancel, std::move(on_hop));
    if (error) {
        run.sink->emit_tool_event(TracerouteError{run.run_id, *error});
    }

    const bool cancelled = run.cancel.is_cancelled();
    if (run.state->history_db) {
        const ToolRunRow row{"traceroute", run.host, address_text(run.address), started, now_unix_ms(), cancelled};
        // The run's end is announced whether or not the row could be stored.
        (void)save_tool_run(*run.state->history_db, row, traceroute_summary(*hops));
    }
    run.sink->emit_tool_event(TracerouteFinished{run.run_id, cancelled});
    co_await unregister_tool_run(run.state->tool_run_registry, run.run_id);
}

boost::asio::awaitable<Result<std::vector<TracerouteHop>>> run_traceroute(IpAddress address, CancelFlag cancel,
    std::uint8_t give_up_after_silent)
{
    if (!address.is_v4()) {
        co_return std::unexpected(VessaError::ipv4_only());
    }
    auto hops = std::make_shared<std::vector<TracerouteHop>>();
    HopSink on_hop = [hops, give_up_after_silent](const TracerouteHop& hop) {
        hops->push_back(hop);
        const bool all_silent = std::ranges::none_of(*hops, [](const TracerouteHop& h) { return h.ip.has_value(); });
        return give_up_after_silent == 0 || hops->size() < give_up_after_silent || !all_silent;
    };
    const auto error = co_await trace(address.to_v4(), std::move(cancel), std::move(on_hop));
    if (error) {
        co_return std::unexpected(*error);
    }
    co_return std::move(*hops);
}

} // namespace vessa
