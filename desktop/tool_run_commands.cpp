#include "desktop/tool_run_commands.hpp"

#include "core/common/address_text.hpp"
#include "core/ops/tool_target.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/toolruns/manual_ping.hpp"
#include "core/toolruns/run_registry.hpp"
#include "core/toolruns/traceroute.hpp"
#include "desktop/engine/event_sink.hpp"

namespace vessa::desktop {

boost::asio::awaitable<Result<json::Json>> tools_ping_start(std::shared_ptr<state::EngineState> state,
    platform::App& app, std::string host, std::uint32_t count, std::uint64_t interval_ms,
    std::optional<PingOptions> options)
{
    auto sink = new_event_sink(app);
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    auto lookup = resolve_tool_target(*state, host);
    auto address = co_await std::move(lookup);
    if (!address) {
        co_return std::unexpected(address.error());
    }
    auto run = co_await register_tool_run(state->tool_run_registry);
    const ToolRunHandle handle{run.run_id, address_text(*address)};
    ManualPingRun ping{state, std::move(sink), run.run_id, run.cancel, std::move(host), *address, count,
        interval_ms, options.value_or(PingOptions{})};
    auto executor = co_await boost::asio::this_coro::executor;
    spawn_detached(executor, manual_ping_task(std::move(ping)), "manual ping");
    co_return handle.to_json();
}

boost::asio::awaitable<Result<json::Json>> tools_traceroute_start(std::shared_ptr<state::EngineState> state,
    platform::App& app, std::string host)
{
    auto sink = new_event_sink(app);
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    auto lookup = resolve_tool_target(*state, host);
    auto address = co_await std::move(lookup);
    if (!address) {
        co_return std::unexpected(address.error());
    }
    auto run = co_await register_tool_run(state->tool_run_registry);
    const ToolRunHandle handle{run.run_id, address_text(*address)};
    TracerouteRun trace{state, std::move(sink), run.run_id, run.cancel, std::move(host), *address};
    auto executor = co_await boost::asio::this_coro::executor;
    spawn_detached(executor, traceroute_task(std::move(trace)), "traceroute");
    co_return handle.to_json();
}

boost::asio::awaitable<void> tools_stop(std::shared_ptr<state::EngineState> state, std::string run_id)
{
    co_await stop_tool_run(state->tool_run_registry, std::move(run_id));
}

} // namespace vessa::desktop
