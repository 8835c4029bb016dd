#include "core/toolruns/manual_ping.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/common/address_text.hpp"
#include "core/common/clock.hpp"
#include "platform/base/random.hpp"
#include "core/ping/probes.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"
#include "core/toolruns/run_registry.hpp"
#include "core/toolruns/save_tool_run.hpp"
#include "core/ping/system_echo.hpp"

namespace vessa {

namespace {

constexpr std::chrono::milliseconds kWaitSlice{100};

json::SortedJson nullable(std::optional<double> value)
{
    return value ? json::SortedJson(*value) : json::SortedJson(nullptr);
}

ManualPingProbe probe_from_outcome(const EchoOutcome& outcome)
{
    ManualPingProbe probe;
    if (!outcome.error) {
        probe.latency_ms = outcome.rtt_ms;
    } else {
        probe.error = std::string(echo_error_name(*outcome.error));
    }
    probe.ttl = outcome.ttl;
    probe.bytes = outcome.bytes;
    probe.from = outcome.from;
    probe.mtu = outcome.mtu;
    probe.method = "icmp";
    return probe;
}

// The run's echo handle: opened by its first system echo and kept for the rest of the run, since
// a socket per echo costs more CPU than the echo. The probes never overlap, so one blocking job at
// a time uses it. Empty while no socket could be opened; each echo tries again.
using EchoHandleSlot = std::shared_ptr<std::optional<platform::IcmpHandle>>;

// A system echo, or nothing when it could not be attempted or the job failed.
boost::asio::awaitable<std::optional<EchoOutcome>> system_echo(EchoHandleSlot handle, IpAddress address,
    PingOptions options)
{
    auto job = [handle, address, options]() -> std::optional<EchoOutcome> {
        if (!address.is_v4()) {
            return std::nullopt;
        }
        if (!*handle) {
            auto opened = platform::open_icmp_handle();
            if (!opened) {
                return std::nullopt;
            }
            handle->emplace(std::move(*opened));
        }
        return icmp_send_echo(**handle, address, options);
    };
    try {
        auto outcome = co_await run_blocking(std::move(job));
        co_return outcome;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Waits `interval` in slices, so a stop is seen within one slice.
boost::asio::awaitable<void> wait_watching(std::chrono::milliseconds interval, const CancelFlag& cancel)
{
    auto remaining = interval;
    while (remaining.count() > 0 && !cancel.is_cancelled()) {
        const auto slice = std::min(remaining, kWaitSlice);
        co_await sleep_for(slice);
        remaining -= slice;
    }
}

} // namespace

std::uint32_t ping_probe_total(std::uint32_t count)
{
    return count == 0 ? kPingUnboundedTotal : std::min(count, kPingLargestCount);
}

std::chrono::milliseconds ping_interval(std::uint64_t interval_ms)
{
    return std::chrono::milliseconds(std::clamp<std::uint64_t>(interval_ms, 100, 5'000));
}

json::SortedJson ping_summary(std::span<const ManualPingProbe> probes, const PingOptions& options)
{
    std::vector<double> latencies;
    for (const auto& probe : probes) {
        if (probe.latency_ms) {
            latencies.push_back(*probe.latency_ms);
        }
    }
    const auto n = latencies.size();
    const auto sent = probes.size();
    std::optional<double> min, max, avg, mdev, jitter;
    if (n > 0) {
        min = *std::ranges::min_element(latencies);
        max = *std::ranges::max_element(latencies);
        double sum = 0;
        for (double x : latencies) {
            sum += x;
        }
        avg = sum / static_cast<double>(n);
        double squares = 0;
        for (double x : latencies) {
            squares += (x - *avg) * (x - *avg);
        }
        mdev = std::sqrt(squares / static_cast<double>(n));
    }
    if (n >= 2) {
        double steps = 0;
        for (std::size_t i = 1; i < n; ++i) {
            steps += std::abs(latencies[i] - latencies[i - 1]);
        }
        jitter = steps / static_cast<double>(n - 1);
    }
    json::SortedJson given = json::SortedJson::object();
    given["size"] = options.size ? json::SortedJson(*options.size) : json::SortedJson(nullptr);
    given["ttl"] = options.ttl ? json::SortedJson(*options.ttl) : json::SortedJson(nullptr);
    given["timeoutMs"] = options.timeout_ms ? json::SortedJson(*options.timeout_ms) : json::SortedJson(nullptr);
    given["dontFragment"] = options.dont_fragment;

    json::SortedJson list = json::SortedJson::array();
    for (const auto& probe : probes) {
        list.push_back(json::sorted(probe.to_json()));
    }
    json::SortedJson summary = json::SortedJson::object();
    summary["sent"] = sent;
    summary["received"] = n;
    summary["packetLossPct"] =
        sent > 0 ? (1.0 - static_cast<double>(n) / static_cast<double>(sent)) * 100.0 : 0.0;
    summary["minMs"] = nullable(min);
    summary["avgMs"] = nullable(avg);
    summary["maxMs"] = nullable(max);
    summary["mdevMs"] = nullable(mdev);
    summary["jitterMs"] = nullable(jitter);
    summary["options"] = std::move(given);
    summary["probes"] = std::move(list);
    return summary;
}

boost::asio::awaitable<void> manual_ping_task(ManualPingRun run)
{
    const std::uint32_t total = ping_probe_total(run.count);
    const auto interval = ping_interval(run.interval_ms);
    const std::uint16_t identifier = random_u16();
    const std::uint64_t started = now_unix_ms();
    const IcmpClients clients{run.state->icmp_v4, run.state->icmp_v6};
    const auto handle = std::make_shared<std::optional<platform::IcmpHandle>>();

    std::vector<ManualPingProbe> probes;
    probes.reserve(std::min(total, kPingLargestCount));
    for (std::uint32_t sequence = 1; sequence <= total; ++sequence) {
        if (run.cancel.is_cancelled()) {
            break;
        }
        const auto outcome = co_await system_echo(handle, run.address, run.options);
        ManualPingProbe probe;
        if (outcome) {
            probe = probe_from_outcome(*outcome);
        } else {
            const auto low_bits = static_cast<std::uint16_t>(sequence & 0xFFFFU);
            const auto latency = co_await quick_ping(clients, run.address, identifier, low_bits);
            probe.latency_ms = latency;
            if (!latency) {
                probe.error = "timeout";
            }
            // The label of the client that made the probe: the address's own family decides.
            probe.method = has_icmp_client_for(clients, run.address) ? "icmp" : "tcp";
        }
        probe.sequence = sequence;
        probe.timestamp_ms = now_unix_ms();
        probes.push_back(probe);
        run.sink->emit_tool_event(PingProgress{run.run_id, probe});
        if (sequence == total) {
            break;
        }
        co_await wait_watching(interval, run.cancel);
    }

    const bool cancelled = run.cancel.is_cancelled();
    if (run.state->history_db) {
        const ToolRunRow row{"ping", run.host, address_text(run.address), started, now_unix_ms(), cancelled};
        // The run's end is announced whether or not the row could be stored.
        (void)save_tool_run(*run.state->history_db, row, ping_summary(probes, run.options));
    }
    run.sink->emit_tool_event(PingFinished{run.run_id, cancelled});
    co_await unregister_tool_run(run.state->tool_run_registry, run.run_id);
}

} // namespace vessa
