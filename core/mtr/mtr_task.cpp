#include "core/mtr/mtr_task.hpp"

#include <exception>

#include <boost/asio/this_coro.hpp>

#include "core/mtr/rdns.hpp"
#include "core/ops/tool_target.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::mtr {
namespace {

void send_failure(const MtrSink& sink, VessaError error)
{
    send_mtr_event(sink, MtrError{std::move(error)});
    send_mtr_event(sink, MtrFinished{false, 0});
}

} // namespace

boost::asio::awaitable<void> mtr_task(MtrTrace trace)
{
    const MtrSink& sink = trace.sink;
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    auto lookup = resolve_tool_target(*trace.state, trace.host);
    auto resolved = co_await std::move(lookup);
    if (!resolved) {
        send_failure(sink, resolved.error());
        co_return;
    }
    if (!resolved->is_v4()) {
        send_failure(sink, VessaError::ipv4_only());
        co_return;
    }
    const Ipv4Address destination = resolved->to_v4();
    send_mtr_event(sink, MtrStarted{trace.host, destination});

    const auto executor = co_await boost::asio::this_coro::executor;
    auto names = std::make_shared<RdnsNames>();
    auto queue = std::make_shared<HopAddressQueue>(executor);
    spawn_detached(executor, mtr_rdns_task(queue, names), "mtr reverse names");

    auto job = [sink, names, queue, destination, pacing = trace.pacing] {
        RequestName request_name = [queue](Ipv4Address address) { queue->push(address); };
        return mtr_probe_loop(sink, names, std::move(request_name), destination, pacing);
    };
    MtrLoopResult result;
    try {
        auto finished = co_await run_blocking(std::move(job));
        result = std::move(finished);
    } catch (const std::exception& failure) {
        result = MtrLoopResult{0, VessaError::internal(std::string("mtr task: ") + failure.what())};
    } catch (...) {
        result = MtrLoopResult{0, VessaError::internal("mtr task: unknown failure")};
    }
    // Lookups already started finish on their own; no new ones begin.
    queue->close();

    if (result.error) {
        send_mtr_event(sink, MtrError{*result.error});
    }
    send_mtr_event(sink, MtrFinished{sink.cancel.is_cancelled(), result.rounds});
}

} // namespace vessa::mtr
