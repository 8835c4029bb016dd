// The live monitor beside Debian's ping (iputils) on the same lab path at the same time: does the
// internet reading show the line as ping does, does it keep one tick a second, and how fast does
// it show a cut and a return.
//
// BM_MonitorBesidePing/<round-trip loss %>/<seed>: the monitor loop as the program runs it (the
//   built-in targets, their names answered by a lab resolver) for VESSA_BENCH_SECONDS (default
//   600) over a provider line with 10 ms each way and that loss, while `ping -i 1` runs to the
//   address the reading starts on.
//   monitor_loss_pct, ping_loss_pct   the internet history's loss and ping's, same minutes
//   monitor_mean_ms, ping_mean_ms     mean round trip of the answered samples
//   gaps_le_1200_pct                  share of gaps between metrics events of at most 1.2 s
//   samples                           internet history samples taken in the run
//   seconds                           the run's length
// BM_MonitorCutAndReturn: 40 s at 5 % loss, 90 s with the provider line cut, 40 s restored.
//   cut_to_down_s, return_to_online_s   from the change on the line to the first metrics showing it
//   nonzero_scores_while_down           metrics with "wan" down whose score was not 0
//   gaps_le_1200_pct_cut                gaps between metrics events during the cut
// BM_ProgramCpuBesidePing: the program itself (VESSA_BIN, default build/app/desktop/vessa), headless,
//   with its default targets, every name answered NXDOMAIN by dnsmasq on the router, against one
//   `ping -i 1` per address the program echoes every tick, for VESSA_BENCH_SECONDS after a minute
//   of warming up.
//   program_cpu_pct_core, pings_cpu_pct_core   CPU time over the run in percent of one core
//   program_rss_start_mb, program_rss_growth_mb   resident memory after the warm-up, and its growth
//
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/support/monitor_lab.hpp"
#include "core/monitor/monitor_tick.hpp"
#include "core/runtime/runtime.hpp"
#include "core/settings/app_settings.hpp"
#include "core/state/engine_state.hpp"
#include "core/ping/icmp_client.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/link_impairer.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vessa;

int bench_seconds()
{
    const char* text = std::getenv("VESSA_BENCH_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 600;
    return std::max(seconds, 30);
}

// Each way's loss for a round-trip loss: an echo and its reply are each lost with this chance.
double each_way(double round_trip_pct)
{
    return 1.0 - std::sqrt(1.0 - round_trip_pct / 100.0);
}

struct Tick {
    Instant at;
    monitor::TargetStatus wan = monitor::TargetStatus::down;
    std::uint8_t score = 0;
};

class RecordingSink final : public events::EventSink {
public:
    void emit_metrics(const monitor::VessaMetrics& metrics) override
    {
        std::lock_guard lock(mutex_);
        ticks_.push_back({MonotonicClock::now(), metrics.wan.status, metrics.vessa_score.score});
    }
    void emit_tool_event(const ToolEvent&) override {}

    std::vector<Tick> ticks() const
    {
        std::lock_guard lock(mutex_);
        return ticks_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Tick> ticks_;
};

double gaps_within_pct(const std::vector<Tick>& ticks, Instant from, Instant to)
{
    std::size_t gaps = 0;
    std::size_t short_enough = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        if (ticks[i - 1].at < from || ticks[i].at > to) {
            continue;
        }
        ++gaps;
        short_enough += ticks[i].at - ticks[i - 1].at <= 1'200ms ? 1 : 0;
    }
    return gaps == 0 ? 0.0 : 100.0 * static_cast<double>(short_enough) / static_cast<double>(gaps);
}

void BM_MonitorBesidePing(benchmark::State& state)
{
    const double loss = static_cast<double>(state.range(0));
    const auto seed = static_cast<std::uint64_t>(state.range(1));
    const int seconds = bench_seconds();
    for (auto _ : state) {
        try {
            auto topology = lab::home_topology();
            const double lost = each_way(loss);
            topology.link("line").impairment = lab::Impairment{
                .a_to_b = {.delay = 10ms, .loss = lost}, .b_to_a = {.delay = 10ms, .loss = lost}, .seed = seed};
            lab::LabNetwork lab(topology);
            lab.start_server<lab::FakeDnsServer>("router", "192.168.1.1", bench::builtin_zone());
            bench::PingSummary ping;
            std::thread peer([&] {
                const auto result = lab.run_program("client",
                    {"ping", "-n", "-q", "-i", "1", "-W", "1", "-c", std::to_string(seconds), "1.1.1.1"},
                    {.timeout = std::chrono::seconds(seconds + 30)});
                ping = bench::parse_ping(result.output);
            });
            lab.run_in_with_mounts("client", [&] {
                Runtime runtime;
                auto engine = bench::client_engine(runtime);
                auto sink = std::make_shared<RecordingSink>();
                const Instant started = MonotonicClock::now();
                const std::uint64_t started_ms = now_unix_ms();
                monitor::start_monitor_loop(runtime.executor(), engine, sink);
                std::this_thread::sleep_for(std::chrono::seconds(seconds));
                const Instant ended = MonotonicClock::now();
                std::size_t samples = 0;
                std::size_t answered = 0;
                double sum = 0;
                runtime.block_on([&](state::EngineState& live) -> boost::asio::awaitable<void> {
                    auto histories = co_await live.histories.lock();
                    histories->at("wan").for_each([&](const state::Sample& sample) {
                        if (sample.timestamp_ms < started_ms) {
                            return;
                        }
                        ++samples;
                        if (sample.latency_ms) {
                            ++answered;
                            sum += *sample.latency_ms;
                        }
                    });
                }(*engine));
                state.counters["samples"] = static_cast<double>(samples);
                state.counters["seconds"] = std::chrono::duration<double>(ended - started).count();
                state.counters["monitor_loss_pct"] =
                    samples == 0 ? -1 : 100.0 * static_cast<double>(samples - answered) / static_cast<double>(samples);
                state.counters["monitor_mean_ms"] = answered == 0 ? -1 : sum / static_cast<double>(answered);
                state.counters["gaps_le_1200_pct"] = gaps_within_pct(sink->ticks(), started, ended);
                runtime.stop();
            });
            peer.join();
            state.counters["ping_loss_pct"] = ping.loss_pct;
            state.counters["ping_mean_ms"] = ping.average_ms;
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}
BENCHMARK(BM_MonitorBesidePing)
    ->Args({5, 1})
    ->Args({10, 1})
    ->Args({10, 2})
    ->Args({10, 3})
    ->Args({30, 1})
    ->Args({30, 2})
    ->Args({30, 3})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_MonitorCutAndReturn(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            auto topology = lab::home_topology();
            const lab::Impairment lossy{.a_to_b = {.loss = each_way(5)}, .b_to_a = {.loss = each_way(5)}, .seed = 5};
            topology.link("line").impairment = lossy;
            lab::LabNetwork lab(topology);
            lab.start_server<lab::FakeDnsServer>("router", "192.168.1.1", bench::builtin_zone());
            lab.run_in_with_mounts("client", [&] {
                Runtime runtime;
                auto engine = bench::client_engine(runtime);
                auto sink = std::make_shared<RecordingSink>();
                monitor::start_monitor_loop(runtime.executor(), engine, sink);
                std::this_thread::sleep_for(40s);
                lab.impairment("line").set({.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}});
                const Instant cut = MonotonicClock::now();
                std::this_thread::sleep_for(90s);
                lab.impairment("line").set(lossy);
                const Instant restored = MonotonicClock::now();
                std::this_thread::sleep_for(40s);
                runtime.stop();

                const auto ticks = sink->ticks();
                double cut_to_down = -1;
                double return_to_online = -1;
                int nonzero = 0;
                for (const auto& tick : ticks) {
                    if (tick.at > cut && tick.at < restored && tick.wan == monitor::TargetStatus::down) {
                        if (cut_to_down < 0) {
                            cut_to_down = std::chrono::duration<double>(tick.at - cut).count();
                        }
                        nonzero += tick.score != 0 ? 1 : 0;
                    }
                    if (tick.at > restored && return_to_online < 0 && tick.wan == monitor::TargetStatus::online) {
                        return_to_online = std::chrono::duration<double>(tick.at - restored).count();
                    }
                }
                state.counters["cut_to_down_s"] = cut_to_down;
                state.counters["return_to_online_s"] = return_to_online;
                state.counters["nonzero_scores_while_down"] = nonzero;
                state.counters["gaps_le_1200_pct_cut"] = gaps_within_pct(ticks, cut, restored);
            });
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}
BENCHMARK(BM_MonitorCutAndReturn)->Iterations(1)->Unit(benchmark::kSecond);

// utime + stime of a process, in seconds.
double process_cpu_seconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(end_of_name + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) {
        values.push_back(value);
    }
    // After the name: state is field 3, utime 14 and stime 15 of the whole line.
    if (values.size() < 13) {
        return 0;
    }
    const double ticks = std::stod(values[11]) + std::stod(values[12]);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double process_rss_mb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

std::filesystem::path program_path()
{
    if (const char* set = std::getenv("VESSA_BIN")) {
        return set;
    }
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    return self.parent_path().parent_path().parent_path() / "app" / "desktop" / "vessa";
}

void BM_ProgramCpuBesidePing(benchmark::State& state)
{
    const int seconds = bench_seconds();
    for (auto _ : state) {
        try {
            const auto program = program_path();
            if (!std::filesystem::exists(program)) {
                state.SkipWithError("no program: build it with scripts/build.sh app or set VESSA_BIN");
                return;
            }
            lab::LabNetwork lab;
            // A real resolver that knows no name at all: every target name gets NXDOMAIN.
            lab.start_process("router", {"dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts",
                                            "--listen-address=192.168.1.1", "--bind-interfaces", "--address=/#/",
                                            "--pid-file=", "--user=root"});
            const auto home = std::filesystem::temp_directory_path() / ("vessa-cpu-bench-" + std::to_string(getpid()));
            std::filesystem::create_directories(home);
            auto& vessa = lab.start_process("client", {"env", "-i", "VESSA_HEADLESS=1", "HOME=" + home.string(),
                                                          "PATH=/usr/bin:/bin", program.string()});
            // One ping a second per address the program echoes every tick: the router, the three
            // internet addresses and the built-in targets given as addresses.
            std::vector<std::string> addresses{"192.168.1.1", "1.1.1.1", "8.8.8.8", "9.9.9.9"};
            for (const auto& target : settings::builtin_service_targets()) {
                if (parse_ip(target.host)) {
                    addresses.push_back(target.host);
                }
            }
            std::vector<lab::LabProcess*> pings;
            for (const auto& address : addresses) {
                pings.push_back(&lab.start_process("client", {"ping", "-n", "-q", "-i", "1", address}));
            }
            std::this_thread::sleep_for(60s);
            const double program_start = process_cpu_seconds(vessa.pid());
            const double rss_start = process_rss_mb(vessa.pid());
            double pings_start = 0;
            for (auto* ping : pings) {
                pings_start += process_cpu_seconds(ping->pid());
            }
            const Instant started = MonotonicClock::now();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const double wall = std::chrono::duration<double>(MonotonicClock::now() - started).count();
            double pings_end = 0;
            for (auto* ping : pings) {
                pings_end += process_cpu_seconds(ping->pid());
            }
            state.counters["program_cpu_pct_core"] = 100.0 * (process_cpu_seconds(vessa.pid()) - program_start) / wall;
            state.counters["pings_cpu_pct_core"] = 100.0 * (pings_end - pings_start) / wall;
            state.counters["ping_processes"] = static_cast<double>(pings.size());
            state.counters["program_rss_start_mb"] = rss_start;
            state.counters["program_rss_growth_mb"] = process_rss_mb(vessa.pid()) - rss_start;
            state.counters["still_running"] = vessa.running() ? 1 : 0;
            std::filesystem::remove_all(home);
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}
BENCHMARK(BM_ProgramCpuBesidePing)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
