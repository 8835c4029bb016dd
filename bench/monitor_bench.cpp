// The live monitor in the lab, as the program runs it: the 13 built-in targets (their names
// answered by a lab resolver on the router) plus 10 of the user's own, one tick a second.
//
// BM_MonitorMinute: a minute of ticks with the program's own runtime (default thread counts).
//   cpu_pct_core   CPU time of the whole process over the minute, in percent of one core (the lab
//                  adds only a resolver thread that is idle after the first tick)
//   rss_delta_mb   resident memory after the minute minus before the runtime and engine existed
//   allocs_tick    heap allocations per tick (operator new, every thread)
//   tick_p50_ms, tick_p99_ms, tick_max_ms   tick durations
//   first_metrics_ms   from creating the runtime to the first metrics handed to the sink
//   runtime_threads    threads the runtime adds to the process while idle
// BM_MonitorAccuracy: 300 ticks back to back over a line with 10 ms each way and 10 % loss
//   upstream (fixed seed); a service target's mean latency and loss against that truth, with
//   Debian's ping (iputils) on the same path for comparison.
// BM_MonitorCutToDown: after 30 healthy ticks, the seconds from cutting the provider line to "wan"
//   shown down.
//
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench/support/monitor_lab.hpp"
#include "bench/support/percentile.hpp"
#include "core/monitor/history_commands.hpp"
#include "core/monitor/monitor_tick.hpp"
#include "core/runtime/runtime.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"
#include "core/ping/icmp_client.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/link_impairer.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

namespace {

std::atomic<std::uint64_t> allocations{0};

} // namespace

// Counting every allocation of the process; the rest of the benchmarks only pay an increment.
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

using namespace std::chrono_literals;
using namespace vessa;
using bench::builtin_zone;
using bench::client_engine;
using bench::parse_ping;

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double rss_mb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

std::size_t thread_count()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

class TimingSink final : public events::EventSink {
public:
    void emit_metrics(const monitor::VessaMetrics& metrics) override
    {
        std::lock_guard lock(mutex_);
        if (!first_) {
            first_ = MonotonicClock::now();
        }
        last_ = metrics;
        ++count_;
    }
    void emit_tool_event(const ToolEvent&) override {}

    std::optional<Instant> first() const
    {
        std::lock_guard lock(mutex_);
        return first_;
    }
    monitor::VessaMetrics last() const
    {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Instant> first_;
    monitor::VessaMetrics last_;
    int count_ = 0;
};

settings::AppSettings ten_custom_targets()
{
    settings::AppSettings settings;
    for (int i = 0; i < 10; ++i) {
        settings.custom_targets.push_back(settings::ServiceTarget{"custom" + std::to_string(i),
            "Custom " + std::to_string(i), "192.0.2." + std::to_string(50 + i), true, "Mine", settings::ProbeMethod::icmp});
    }
    return settings;
}

// Ticks paced like the loop (each starts `interval` after the previous one started); the
// duration of each.
boost::asio::awaitable<std::vector<double>> paced_ticks(std::shared_ptr<state::EngineState> engine,
    std::shared_ptr<events::EventSink> sink, int first, int count, std::chrono::milliseconds interval)
{
    std::vector<double> durations;
    for (int i = first; i < first + count; ++i) {
        const Instant started = MonotonicClock::now();
        (void)co_await monitor::monitor_tick(engine, sink, 0x3300, static_cast<std::uint16_t>(i));
        const Instant ended = MonotonicClock::now();
        durations.push_back(std::chrono::duration<double, std::milli>(ended - started).count());
        if (ended < started + interval) {
            co_await sleep_for(started + interval - ended);
        }
    }
    co_return durations;
}

void BM_MonitorMinute(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            lab::LabNetwork lab;
            lab.start_server<lab::FakeDnsServer>("router", "192.168.1.1", builtin_zone());
            lab.run_in_with_mounts("client", [&state] {
                const double rss_before = rss_mb();
                const std::size_t threads_before = thread_count();
                const Instant created = MonotonicClock::now();
                Runtime runtime;
                const std::size_t runtime_threads = thread_count() - threads_before;
                auto engine = client_engine(runtime, ten_custom_targets());
                auto sink = std::make_shared<TimingSink>();
                // The first tick resolves every name; the minute is measured after it.
                const auto first_tick = runtime.block_on(paced_ticks(engine, sink, 1, 1, 1'000ms));
                const auto first_emit = sink->first();
                if (!first_emit) {
                    state.SkipWithError("the first tick sent no metrics");
                    return;
                }
                const double first_metrics = std::chrono::duration<double, std::milli>(*first_emit - created).count();

                const double cpu_before = cpu_seconds();
                const std::uint64_t allocations_before = allocations.load();
                const Instant minute_start = MonotonicClock::now();
                constexpr int kTicks = 60;
                const auto durations = runtime.block_on(paced_ticks(engine, sink, 2, kTicks, 1'000ms));
                const double wall = std::chrono::duration<double>(MonotonicClock::now() - minute_start).count();
                const double cpu = cpu_seconds() - cpu_before;
                const double allocated = static_cast<double>(allocations.load() - allocations_before);

                const auto last = sink->last();
                state.counters["targets"] = static_cast<double>(last.targets.size());
                state.counters["answered"] = static_cast<double>(std::ranges::count_if(last.targets,
                    [](const auto& reading) { return reading.latency_ms.has_value(); }));
                state.counters["cpu_pct_core"] = 100.0 * cpu / wall;
                state.counters["rss_delta_mb"] = rss_mb() - rss_before;
                state.counters["allocs_tick"] = allocated / kTicks;
                state.counters["tick_p50_ms"] = vessa::bench::percentile(durations, 0.50);
                state.counters["tick_p99_ms"] = vessa::bench::percentile(durations, 0.99);
                state.counters["tick_max_ms"] = *std::ranges::max_element(durations);
                state.counters["first_tick_ms"] = first_tick.front();
                state.counters["first_metrics_ms"] = first_metrics;
                state.counters["runtime_threads"] = static_cast<double>(runtime_threads);
            });
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}
BENCHMARK(BM_MonitorMinute)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MonitorAccuracy(benchmark::State& state)
{
    constexpr int kTicks = 300;
    constexpr double kDelayMs = 20.0;  // 10 ms each way
    constexpr double kLossPct = 10.0;
    for (auto _ : state) {
        try {
            auto topology = lab::home_topology();
            topology.link("line").impairment =
                lab::Impairment{.a_to_b = {.delay = 10ms, .loss = 0.10}, .b_to_a = {.delay = 10ms}, .seed = 7};
            lab::LabNetwork lab(topology);
            lab.run_in_with_mounts("client", [&state] {
                Runtime runtime({.io_threads = 2, .blocking_threads = 8});
                settings::AppSettings settings;
                auto engine = client_engine(runtime, settings);
                runtime.block_on(engine->targets.replace(std::vector<settings::ServiceTarget>{
                    settings::ServiceTarget{"docs", "Docs", "192.0.2.60", true, "General", settings::ProbeMethod::icmp}}));
                auto sink = std::make_shared<TimingSink>();
                (void)runtime.block_on(paced_ticks(engine, sink, 1, kTicks, 0ms));
                const auto samples = runtime.block_on(monitor::samples_in_range(*engine, "docs",
                    *monitor::HistoryRange::from_json(json::Json("1h")), now_unix_ms()));
                if (!samples || samples->empty()) {
                    state.SkipWithError("no samples of the target");
                    return;
                }
                double sum = 0;
                int answered = 0;
                for (const auto& sample : *samples) {
                    if (sample.latency_ms) {
                        sum += *sample.latency_ms;
                        ++answered;
                    }
                }
                const double mean = answered > 0 ? sum / answered : 0;
                const double loss = 100.0 * (static_cast<double>(samples->size()) - answered) / static_cast<double>(samples->size());
                state.counters["samples"] = static_cast<double>(samples->size());
                state.counters["latency_error_ms"] = mean - kDelayMs;
                state.counters["loss_error_pts"] = loss - kLossPct;
            });
            const auto ping = lab.run_program("client", {"ping", "-n", "-q", "-c", "300", "-i", "0.01", "-W", "1", "192.0.2.60"});
            const auto summary = parse_ping(ping.output);
            state.counters["ping_latency_error_ms"] = summary.average_ms - kDelayMs;
            state.counters["ping_loss_error_pts"] = summary.loss_pct - kLossPct;
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}
BENCHMARK(BM_MonitorAccuracy)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MonitorCutToDown(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            auto topology = lab::home_topology();
            topology.link("line").impairment = lab::Impairment{};
            lab::LabNetwork lab(topology);
            lab.run_in_with_mounts("client", [&state, &lab] {
                Runtime runtime({.io_threads = 2, .blocking_threads = 8});
                auto engine = client_engine(runtime, {});
                runtime.block_on(engine->targets.replace(std::vector<settings::ServiceTarget>{}));
                auto sink = std::make_shared<TimingSink>();
                // A full window of healthy samples first, as after any normal stretch of running.
                constexpr int kWarmTicks = 30;
                (void)runtime.block_on(paced_ticks(engine, sink, 1, kWarmTicks, 1'000ms));
                lab.impairment("line").set({.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}});
                const Instant cut = MonotonicClock::now();
                double seconds = -1;
                for (int i = 0; i < 40 && seconds < 0; ++i) {
                    (void)runtime.block_on(paced_ticks(engine, sink, kWarmTicks + 1 + i, 1, 1'000ms));
                    if (sink->last().wan.status == monitor::TargetStatus::down) {
                        seconds = std::chrono::duration<double>(MonotonicClock::now() - cut).count();
                    }
                }
                state.counters["cut_to_down_s"] = seconds;
            });
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}
BENCHMARK(BM_MonitorCutToDown)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
