// The path-loss trace against the system's mtr on the same impaired lab path: how close each
// tool's per-hop loss and round trips come to what the links were set to do, what each costs in
// CPU per round, and what each shows at a router that keeps the kernel's ICMP rate limit.
// Runs as root inside the isolated test namespace (the lab refuses to start anywhere else).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/mtr/mtr_task.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

namespace {

using namespace std::chrono_literals;
using vessa::json::Json;
namespace lab = vessa::lab;
namespace mtr = vessa::mtr;

constexpr std::uint32_t kRounds = 200;
const std::vector<double> kLossTruth{0, 0, 10, 10, 10, 10};
const std::vector<double> kRttTruth{2, 6, 16, 16, 16, 16};

struct HopFigures {
    double loss_pct = 0;
    double avg_ms = 0;
};

struct ToolFigures {
    std::vector<HopFigures> hops;
    double cpu_ms = 0;
};

double thread_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Our trace from the client for `rounds` rounds at `pacing`: the hop figures of the round's last
// update and the CPU time of the probe loop's thread over those rounds.
ToolFigures run_ours(lab::LabNetwork& network, std::uint32_t rounds, mtr::MtrPacing pacing)
{
    std::mutex mutex;
    Json final_update;
    double first_cpu = -1;
    double last_cpu = 0;
    vessa::CancelFlag cancel;
    mtr::MtrSink sink{[&](const Json& message) {
                          if (message["event"] != "update") {
                              return true;
                          }
                          // Updates are sent from the probe loop's own thread.
                          const double cpu = thread_cpu_ms();
                          std::lock_guard lock(mutex);
                          if (message["round"].get<std::uint32_t>() > rounds) {
                              cancel.cancel();
                              return true;
                          }
                          if (first_cpu < 0) {
                              first_cpu = cpu;
                          }
                          last_cpu = cpu;
                          final_update = message;
                          return true;
                      },
        cancel};
    network.run_in_with_mounts("client", [&] {
        vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
        auto engine = vessa::state::make_engine_state({});
        runtime.block_on(mtr::mtr_task(mtr::MtrTrace{engine, "1.1.1.1", sink, pacing}));
    });
    ToolFigures figures;
    for (const auto& hop : final_update["hops"]) {
        figures.hops.push_back({hop["lossPct"].get<double>(), hop["avgMs"].is_null() ? 0 : hop["avgMs"].get<double>()});
    }
    figures.cpu_ms = last_cpu - std::max(first_cpu, 0.0);
    return figures;
}

// "0m1.234s" as milliseconds.
double shell_time_ms(const std::string& text)
{
    const auto m = text.find('m');
    if (m == std::string::npos) {
        return 0;
    }
    return std::stod(text.substr(0, m)) * 60e3 + std::stod(text.substr(m + 1)) * 1e3;
}

// Debian's mtr in report mode from the client; its CPU time from the shell's `times` (children).
ToolFigures run_system_mtr(lab::LabNetwork& network, std::uint32_t rounds, bool* ran)
{
    const std::string command = "mtr --report -c " + std::to_string(rounds) + " --interval 0.1 -n 1.1.1.1; times";
    const auto result = network.run_program("client", {"sh", "-c", command}, {.timeout = 120s});
    ToolFigures figures;
    *ran = result.exit_code == 0;
    // Hop lines: "  3.|-- 100.64.0.1   10.5%   200   16.2  16.4  16.0  17.9   0.3"
    std::istringstream lines(result.output);
    std::string line;
    std::string last_line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string hop, host, loss, sent, last, average;
        if ((words >> hop >> host >> loss >> sent >> last >> average) && hop.ends_with(".|--") && loss.ends_with('%')) {
            figures.hops.push_back({std::stod(loss), std::stod(average)});
        }
        if (!line.empty()) {
            last_line = line;
        }
    }
    std::istringstream children(last_line);
    std::string user;
    std::string system;
    children >> user >> system;
    figures.cpu_ms = shell_time_ms(user) + shell_time_ms(system);
    return figures;
}

double max_error(const ToolFigures& figures, const std::vector<double>& truth, double HopFigures::*field)
{
    if (figures.hops.size() != truth.size()) {
        return NAN;
    }
    double worst = 0;
    for (std::size_t index = 0; index < truth.size(); ++index) {
        worst = std::max(worst, std::abs(figures.hops[index].*field - truth[index]));
    }
    return worst;
}

// The client's resolver, which knows no hop names and says so at once (reverse lookups that time
// out would hold the trace's runtime up at its end).
void start_resolver(lab::LabNetwork& network)
{
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", std::vector<std::string>{});
}

// "0/0/10.5/9/11/10" for the page of figures.
std::string loss_list(const ToolFigures& figures)
{
    std::ostringstream out;
    for (std::size_t index = 0; index < figures.hops.size(); ++index) {
        out << (index ? "/" : "") << figures.hops[index].loss_pct;
    }
    return out.str();
}

// The mean loss over the hops behind the lossy link (800 probes at 200 rounds): the sampling
// noise of one hop's 200 probes (2.1 points at 10 %) halves.
double pooled_loss(const ToolFigures& figures)
{
    if (figures.hops.size() != kLossTruth.size()) {
        return NAN;
    }
    double sum = 0;
    for (std::size_t index = 2; index < figures.hops.size(); ++index) {
        sum += figures.hops[index].loss_pct;
    }
    return sum / static_cast<double>(figures.hops.size() - 2);
}

lab::Topology impaired_path()
{
    auto topology = lab::home_topology();
    topology.link("lan").impairment = lab::Impairment{.a_to_b = {.delay = 1ms}, .b_to_a = {.delay = 1ms}, .seed = 11};
    topology.link("uplink").impairment =
        lab::Impairment{.a_to_b = {.delay = 2ms}, .b_to_a = {.delay = 2ms}, .seed = 12};
    topology.link("line").impairment =
        lab::Impairment{.a_to_b = {.delay = 5ms, .loss = 0.10}, .b_to_a = {.delay = 5ms}, .seed = 13};
    return topology;
}

// 200 rounds of each tool, side by side on the same path (the loss of each frame is drawn on its
// own, so the two do not disturb each other's figures). Ours runs at mtr's pace here: one round
// every 100 ms, with a 100 ms echo time-out.
void BM_MtrLossAgainstTruth(benchmark::State& state)
{
    for (auto _ : state) {
        lab::LabNetwork network(impaired_path());
        start_resolver(network);
        ToolFigures theirs;
        bool mtr_ran = false;
        std::thread system_mtr([&] { theirs = run_system_mtr(network, kRounds, &mtr_ran); });
        const ToolFigures ours = run_ours(network, kRounds,
            mtr::MtrPacing{.echo_timeout = 100ms, .hop_interval = 0ms, .round_interval = 100ms, .pause_slice = 10ms});
        system_mtr.join();
        if (!mtr_ran) {
            state.SkipWithError("mtr did not run");
            return;
        }
        const auto line = network.impairment("line").a_to_b();
        state.counters["ours_loss_err_pts"] = max_error(ours, kLossTruth, &HopFigures::loss_pct);
        state.counters["mtr_loss_err_pts"] = max_error(theirs, kLossTruth, &HopFigures::loss_pct);
        state.counters["ours_rtt_err_ms"] = max_error(ours, kRttTruth, &HopFigures::avg_ms);
        state.counters["mtr_rtt_err_ms"] = max_error(theirs, kRttTruth, &HopFigures::avg_ms);
        state.counters["ours_cpu_ms_round"] = ours.cpu_ms / kRounds;
        state.counters["mtr_cpu_ms_round"] = theirs.cpu_ms / kRounds;
        state.counters["ours_pooled_loss_pct"] = pooled_loss(ours);
        state.counters["mtr_pooled_loss_pct"] = pooled_loss(theirs);
        state.SetLabel("loss ours " + loss_list(ours) + ", mtr " + loss_list(theirs));
        state.counters["line_drop_pct"] =
            100.0 * static_cast<double>(line.dropped) / static_cast<double>(std::max<std::uint64_t>(1, line.dropped + line.forwarded));
    }
}
BENCHMARK(BM_MtrLossAgainstTruth)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A router with the kernel's default ICMP rate limit (one time-exceeded answer per second per
// asker, bursts of six) on a clean path: ours at the tool's own pace, then mtr at 0.1 s.
void BM_MtrRateLimitedHop(benchmark::State& state)
{
    constexpr std::uint32_t our_rounds = 8;
    constexpr std::uint32_t their_rounds = 50;
    for (auto _ : state) {
        auto topology = lab::home_topology();
        topology.node("isp1").icmp_ratelimit_off = false;
        lab::LabNetwork network(topology);
        start_resolver(network);
        const ToolFigures ours = run_ours(network, our_rounds, mtr::MtrPacing{});
        bool mtr_ran = false;
        const ToolFigures theirs = run_system_mtr(network, their_rounds, &mtr_ran);
        if (!mtr_ran || ours.hops.size() != 6 || theirs.hops.size() != 6) {
            state.SkipWithError("a trace did not reach the destination");
            return;
        }
        state.counters["ours_limited_hop_loss_pct"] = ours.hops[2].loss_pct;
        state.counters["ours_dest_loss_pct"] = ours.hops[5].loss_pct;
        state.counters["mtr_limited_hop_loss_pct"] = theirs.hops[2].loss_pct;
        state.counters["mtr_dest_loss_pct"] = theirs.hops[5].loss_pct;
    }
}
BENCHMARK(BM_MtrRateLimitedHop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
