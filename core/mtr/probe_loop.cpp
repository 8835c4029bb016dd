#include "core/mtr/probe_loop.hpp"

#include <algorithm>
#include <set>
#include <thread>

#include "core/common/clock.hpp"
#include "core/ping/system_echo.hpp"

namespace vessa::mtr {
namespace {

using std::chrono::milliseconds;

// Everything the loop knows about the trace between hops.
struct TraceState {
    HopTable table;
    std::uint32_t rounds = 0;
    bool reached = false;
    std::uint8_t reached_ttl = 0;
    std::set<Ipv4Address> requested;
};

struct RoundPlan {
    std::uint8_t ttl_bound = kHighestTtl;
    std::uint8_t silence_limit = kFirstRoundSilenceLimit;
};

RoundPlan plan_round(const TraceState& trace)
{
    if (trace.reached) {
        return {std::min(trace.reached_ttl, kHighestTtl), kLaterRoundSilenceLimit};
    }
    if (trace.rounds == 0) {
        return {kHighestTtl, kFirstRoundSilenceLimit};
    }
    const int bound = last_answering_ttl(trace.table) + kTtlsPastDeepestAnswer;
    return {static_cast<std::uint8_t>(std::min<int>(bound, kHighestTtl)), kLaterRoundSilenceLimit};
}

// Folds one hop echo into the trace; true when the destination itself answered.
bool record_hop(TraceState& trace, const TracerouteHop& hop, const RequestName& request_name)
{
    std::optional<Ipv4Address> address;
    if (hop.ip) {
        boost::system::error_code error;
        const auto parsed = boost::asio::ip::make_address_v4(*hop.ip, error);
        if (!error) {
            address = parsed;
        }
    }
    if (trace.table.size() < hop.ttl) {
        trace.table.resize(hop.ttl);
    }
    HopStats& entry = trace.table[hop.ttl - 1U];
    if (address) {
        entry.address = address;
        entry.record_answer(hop.rtt_ms.value_or(0));
    } else {
        entry.record_silence();
    }
    if (hop.reached) {
        trace.reached = true;
        trace.reached_ttl = hop.ttl;
        // Rows deeper than the destination, left from rounds that went further, go.
        trace.table.resize(hop.ttl);
    }
    if (address && trace.requested.insert(*address).second) {
        request_name(*address);
    }
    return hop.reached;
}

MtrUpdate build_update(const TraceState& trace, RdnsNames& names, const NetworkLookup& lookup)
{
    HopViews built = names.with([&](const RdnsNameMap& map) {
        return build_hop_views(trace.table, trace.reached, trace.reached_ttl, map, lookup);
    });
    Verdict verdict = mtr_verdict(trace.table, trace.rounds, trace.reached, trace.reached_ttl, built.owners);
    return MtrUpdate{trace.rounds + 1, std::move(built.views), trace.reached, verdict};
}

} // namespace

void sleep_unless_cancelled(std::chrono::steady_clock::duration duration, const CancelFlag& cancel,
    milliseconds slice)
{
    const auto deadline = MonotonicClock::now() + duration;
    while (!cancel.is_cancelled()) {
        const auto left = deadline - MonotonicClock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, slice));
    }
}

MtrLoopResult mtr_probe_loop(const MtrSink& sink, std::shared_ptr<RdnsNames> names, RequestName request_name,
    Ipv4Address destination, const MtrPacing& pacing, NetworkLookup lookup)
{
    const CancelFlag& cancel = sink.cancel;
    TraceState trace;
    for (;;) {
        if (cancel.is_cancelled()) {
            return {trace.rounds, std::nullopt};
        }
        const Instant round_start = MonotonicClock::now();
        const RoundPlan plan = plan_round(trace);
        {
            // One handle per round, closed before the pause.
            auto handle = platform::open_icmp_handle();
            if (!handle) {
                return {trace.rounds, VessaError::traceroute_failed(handle.error())};
            }
            std::uint8_t silent = 0;
            for (std::uint8_t ttl = 1; ttl <= plan.ttl_bound; ++ttl) {
                if (cancel.is_cancelled()) {
                    break;
                }
                const Instant hop_start = MonotonicClock::now();
                const TracerouteHop hop = hop_echo(*handle, destination, ttl, pacing.echo_timeout);
                silent = hop.ip ? 0 : static_cast<std::uint8_t>(std::min(silent + 1, 255));
                const bool destination_answered = record_hop(trace, hop, request_name);
                send_mtr_event(sink, build_update(trace, *names, lookup));
                sleep_unless_cancelled(pacing.hop_interval - (MonotonicClock::now() - hop_start), cancel,
                    pacing.pause_slice);
                if (cancel.is_cancelled() || silent >= plan.silence_limit || destination_answered) {
                    break;
                }
            }
        }
        // A round cut short by a stop counts too.
        ++trace.rounds;
        sleep_unless_cancelled(pacing.round_interval - (MonotonicClock::now() - round_start), cancel,
            pacing.pause_slice);
    }
}

} // namespace vessa::mtr
