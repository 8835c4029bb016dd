// What the ICMP helper (built beside the benchmarks) sends for a flooding client, and what the
// program's own heaviest echo users send through it and how long they take, in one lab.
//
// The flood: echoes asked for over the program's channel as fast as the helper takes them, each
// with the shortest wait so that its table of waiting requests never fills, for three seconds,
// of 56 and of 65,507 bytes. What it got sent is counted at the router (packets and bytes received
// from the client, so fragments each count) and by the client's kernel (echo requests sent).
//
// The program, through a helper of the same build where the client may open no ICMP socket:
// the LAN scan of the client's /24, where every address answers echoes at once (the router
// answers for all of them), so that the sweep runs at its pacer's full rate: the time to its last
// echo and to the scan's "done"; the path-loss trace (three rounds at its own pace); a
// traceroute; the MTU search on a path of 1,400 bytes; ten monitor ticks at the shortest interval
// with ten extra targets; and the 64 game-server echoes the program sends at once: the time each
// takes, and the most echo requests (and IP bytes) the client's kernel sent in any second and in
// any tenth of a second while it ran.
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/support/monitor_lab.hpp"
#include "core/events/event_sink.hpp"
#include "core/gameservers/game_servers.hpp"
#include "core/json/json.hpp"
#include "core/lanscan/lan_scan.hpp"
#include "core/monitor/monitor_tick.hpp"
#include "core/mtr/mtr_task.hpp"
#include "core/mtu/mtu_search.hpp"
#include "core/ping/system_echo.hpp"
#include "core/runtime/runtime.hpp"
#include "core/runtime/time_limit.hpp"
#include "platform/icmp/icmp_broker.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/support/child_network.hpp"

// Named, as the benchmarks are compiled several files at once.
namespace helper_budget_bench {

using namespace std::chrono_literals;
using namespace vessa;
namespace lab = vessa::lab;
using Clock = std::chrono::steady_clock;

constexpr auto kFloodTime = 3s;

std::filesystem::path built_helper()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "desktop"
        / platform::icmp_helper_name;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Received {
    double packets = 0;
    double bytes = 0;
};

// What one interface of a node has received so far, as its counters say.
Received received_on(lab::LabNetwork& network, const std::string& node, const std::string& interface)
{
    const auto listed = network.run_program(node, {"ip", "-s", "-j", "link", "show", "dev", interface});
    const auto links = json::Json::parse(listed.output, nullptr, false);
    if (!links.is_array() || links.empty() || !links[0].contains("stats64")) {
        return {};
    }
    const auto& rx = links[0]["stats64"]["rx"];
    return {rx["packets"].get<double>(), rx["bytes"].get<double>()};
}

// One counter of the calling thread's network namespace: `table` "Icmp" or "IpExt", `name` one
// of its columns.
std::uint64_t kernel_counter(const char* file, const std::string& table, const std::string& name)
{
    std::ifstream lines(file);
    std::string header;
    std::string values;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(table + ":")) {
            if (header.empty()) {
                header = line;
            } else {
                values = line;
                break;
            }
        }
    }
    std::istringstream names(header);
    std::istringstream numbers(values);
    std::string column;
    std::string number;
    while (names >> column && numbers >> number) {
        if (column == name) {
            return std::stoull(number);
        }
    }
    return 0;
}

std::uint64_t echoes_sent()
{
    return kernel_counter("/proc/thread-self/net/snmp", "Icmp", "OutEchos");
}

std::uint64_t ip_bytes_sent()
{
    return kernel_counter("/proc/thread-self/net/netstat", "IpExt", "OutOctets");
}

// Samples the echo requests and IP bytes the namespace of the thread that makes it sends, every
// 5 ms on a thread of its own.
class SendSampler {
public:
    struct Sample {
        Clock::time_point at;
        std::uint64_t echoes = 0;
        std::uint64_t bytes = 0;
    };
    struct Peaks {
        double echoes = 0;
        double echoes_per_s = 0;
        double echoes_per_100ms = 0;
        double bytes_per_s = 0;
        // When the last echo had left (within the 5 ms of a sample).
        Clock::time_point last_echo;
    };

    SendSampler()
        : thread_([this] {
            while (!stop_) {
                const Sample sample{Clock::now(), echoes_sent(), ip_bytes_sent()};
                {
                    std::lock_guard lock(mutex_);
                    samples_.push_back(sample);
                }
                std::this_thread::sleep_for(5ms);
            }
        })
    {
    }
    ~SendSampler()
    {
        stop_ = true;
        thread_.join();
    }

    // What was sent between `from` and `to`, and the most in any window of a second and of a tenth.
    Peaks between(Clock::time_point from, Clock::time_point to)
    {
        // A sample or two after the end, whatever the sampling thread's wake-ups.
        std::this_thread::sleep_for(40ms);
        std::vector<Sample> window;
        {
            std::lock_guard lock(mutex_);
            for (const Sample& sample : samples_) {
                if (sample.at >= from - 10ms && sample.at <= to + 30ms) {
                    window.push_back(sample);
                }
            }
        }
        Peaks peaks;
        if (window.size() < 2) {
            return peaks;
        }
        peaks.echoes = static_cast<double>(window.back().echoes - window.front().echoes);
        const auto most_within = [&window](Clock::duration span, auto field) {
            double most = 0;
            std::size_t end = 0;
            for (std::size_t begin = 0; begin < window.size(); ++begin) {
                end = std::max(end, begin);
                while (end + 1 < window.size() && window[end + 1].at - window[begin].at <= span) {
                    ++end;
                }
                most = std::max(most, static_cast<double>(window[end].*field - window[begin].*field));
            }
            return most;
        };
        peaks.echoes_per_s = most_within(1s, &Sample::echoes);
        peaks.echoes_per_100ms = most_within(100ms, &Sample::echoes);
        peaks.bytes_per_s = most_within(1s, &Sample::bytes);
        for (std::size_t index = 1; index < window.size(); ++index) {
            if (window[index].echoes != window[index - 1].echoes) {
                peaks.last_echo = window[index].at;
            }
        }
        return peaks;
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Sample> samples_;
    std::thread thread_;
};

struct FloodFigures {
    double asked = 0;
    double echoes_sent = 0;
    Received wire;
};

// Echoes of `payload` bytes asked for as fast as a fresh helper takes them, for kFloodTime.
FloodFigures flood(lab::LabNetwork& network, std::uint16_t payload)
{
    const Received before = received_on(network, "router", "lan0");
    FloodFigures figures = network.run_in("client", [payload] {
        FloodFigures counted;
        platform::IcmpBroker broker(built_helper());
        auto channel = broker.open_channel(platform::IcmpFamily::v4);
        if (!channel) {
            return counted;
        }
        const std::uint64_t echoes_before = echoes_sent();
        platform::broker::EchoRequest request;
        request.destination = {1, 1, 1, 1};
        request.identifier = 0x4242;
        request.payload_size = payload;
        request.wait_ms = 1;
        const auto end = Clock::now() + kFloodTime;
        while (Clock::now() < end) {
            if ((*channel)->send(request)) {
                ++request.sequence;
                counted.asked += 1;
            }
            while ((*channel)->receive()) {
            }
        }
        std::this_thread::sleep_for(300ms);
        counted.echoes_sent = static_cast<double>(echoes_sent() - echoes_before);
        return counted;
    });
    const Received after = received_on(network, "router", "lan0");
    figures.wire = {after.packets - before.packets, after.bytes - before.bytes};
    return figures;
}

class QuietSink final : public events::EventSink {
public:
    void emit_metrics(const monitor::VessaMetrics&) override {}
    void emit_tool_event(const ToolEvent&) override {}
};

settings::AppSettings ten_custom_targets()
{
    settings::AppSettings settings;
    for (int i = 0; i < 10; ++i) {
        settings.custom_targets.push_back(settings::ServiceTarget{"custom" + std::to_string(i),
            "Custom " + std::to_string(i), "203.0.113." + std::to_string(50 + i), true, "Mine",
            settings::ProbeMethod::icmp});
    }
    return settings;
}

void report_tool(benchmark::State& state, const std::string& name, double seconds, const SendSampler::Peaks& peaks)
{
    state.counters[name + "_s"] = seconds;
    state.counters[name + "_echoes"] = peaks.echoes;
    state.counters[name + "_peak_echoes_per_s"] = peaks.echoes_per_s;
    state.counters[name + "_peak_echoes_per_100ms"] = peaks.echoes_per_100ms;
    state.counters[name + "_peak_ip_bytes_per_s"] = peaks.bytes_per_s;
}

void BM_HelperFloodBesideTheProgramsEchoes(benchmark::State& state)
{
    try {
        lab::require_isolated_namespace();
        auto topology = lab::home_topology();
        topology.node("client").ping_group_range.reset();
        topology.link("provider1").mtu = 1400;
        // The router answers the echoes to every address of the LAN; the client sends it their
        // frames without asking for a link-layer address first.
        topology.node("router").nftables =
            "table ip budget_bench {\n  chain prerouting { type nat hook prerouting priority -100; policy accept;\n"
            "    iifname \"lan0\" ip daddr 192.168.1.0/24 icmp type echo-request dnat to 192.168.1.1; }\n}\n";
        lab::LabNetwork network(topology);
        network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", bench::builtin_zone());
        (void)network.run_program("client", {"ping", "-c", "1", "-W", "1", "192.168.1.1"});
        const auto router_link = json::Json::parse(
            network.run_program("router", {"ip", "-j", "link", "show", "dev", "lan0"}).output, nullptr, false);
        const std::string router_mac = router_link.is_array() && !router_link.empty() ? router_link[0].value("address", "") : "";
        (void)network.run_program("client", {"sh", "-c",
            "for n in $(seq 2 254); do [ $n = 100 ] || ip neigh replace 192.168.1.$n lladdr " + router_mac
                + " dev eth0 nud permanent; done"});
        for (auto _ : state) {
            const double flood_seconds = std::chrono::duration<double>(kFloodTime).count();
            for (const std::uint16_t payload : {std::uint16_t{56}, platform::broker::largest_payload}) {
                const FloodFigures figures = flood(network, payload);
                const std::string name = "flood_" + std::to_string(payload);
                state.counters[name + "_asked_per_s"] = figures.asked / flood_seconds;
                state.counters[name + "_echoes_per_s"] = figures.echoes_sent / flood_seconds;
                state.counters[name + "_wire_packets_per_s"] = figures.wire.packets / flood_seconds;
                state.counters[name + "_wire_bytes_per_s"] = figures.wire.bytes / flood_seconds;
            }

            network.run_in_with_mounts("client", [&state] {
                if (!vessa::testing::drop_net_raw()) {
                    state.SkipWithError("cannot give up CAP_NET_RAW");
                    return;
                }
                auto broker = std::make_shared<platform::IcmpBroker>(built_helper());
                platform::install_icmp_broker(broker);
                SendSampler sampler;
                {
                    Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
                    const Ipv4Address cloudflare = parse_ip("1.1.1.1")->to_v4();

                    auto start = Clock::now();
                    std::atomic<double> sweep_done{0};
                    std::atomic<int> devices{0};
                    StreamSink lan_sink{[&](const json::Json& message) {
                                            if (message["event"] == "device") {
                                                ++devices;
                                            } else if (message["event"] == "done") {
                                                sweep_done = seconds_since(start);
                                            }
                                            return true;
                                        },
                        CancelFlag{}};
                    runtime.block_on(lanscan::run_lan_scan(lanscan::ScanRequest{"192.168.1.100", 24, "192.168.1.1", {}},
                        lan_sink));
                    const auto sweep = sampler.between(start, Clock::now());
                    report_tool(state, "sweep", sweep_done, sweep);
                    state.counters["sweep_last_echo_s"] = std::chrono::duration<double>(sweep.last_echo - start).count();
                    state.counters["sweep_devices"] = devices.load();

                    auto engine = bench::client_engine(runtime, ten_custom_targets());
                    start = Clock::now();
                    CancelFlag trace_cancel;
                    mtr::MtrSink trace_sink{[&](const json::Json& message) {
                                                if (message["event"] == "update" && message["round"].get<std::uint32_t>() > 3) {
                                                    trace_cancel.cancel();
                                                }
                                                return true;
                                            },
                        trace_cancel};
                    runtime.block_on(mtr::mtr_task(mtr::MtrTrace{engine, "1.1.1.1", trace_sink, {}}));
                    report_tool(state, "path_trace_3_rounds", seconds_since(start), sampler.between(start, Clock::now()));

                    start = Clock::now();
                    int hops = 0;
                    (void)trace_hops(cloudflare, [&hops](const TracerouteHop&) { ++hops; return true; }, CancelFlag{});
                    report_tool(state, "traceroute", seconds_since(start), sampler.between(start, Clock::now()));
                    state.counters["traceroute_hops"] = hops;

                    start = Clock::now();
                    const mtu::MtuSink mtu_sink{[](const json::Json&) { return true; }, CancelFlag{}};
                    const auto found = mtu::mtu_probe_loop(mtu_sink, cloudflare);
                    report_tool(state, "mtu_search", seconds_since(start), sampler.between(start, Clock::now()));
                    state.counters["mtu_found"] = found.path_mtu.value_or(0);

                    auto quiet = std::make_shared<QuietSink>();
                    start = Clock::now();
                    runtime.block_on([&]() -> boost::asio::awaitable<void> {
                        for (int tick = 1; tick <= 10; ++tick) {
                            const auto began = Clock::now();
                            (void)co_await monitor::monitor_tick(engine, quiet, 0x3300, static_cast<std::uint16_t>(tick));
                            if (Clock::now() < began + 250ms) {
                                co_await sleep_for(began + 250ms - Clock::now());
                            }
                        }
                    }());
                    report_tool(state, "monitor_10_ticks", seconds_since(start), sampler.between(start, Clock::now()));

                    std::vector<std::string> servers;
                    for (int server = 0; server < 64; ++server) {
                        servers.push_back(std::array{"1.1.1.1", "8.8.8.8", "9.9.9.9"}[server % 3]);
                    }
                    start = Clock::now();
                    const auto pinged = runtime.block_on(gameservers::ping_game_servers(engine, servers));
                    report_tool(state, "game_servers_64", seconds_since(start), sampler.between(start, Clock::now()));
                    double answered = 0;
                    for (const auto& result : pinged.value_or(json::Json::array())) {
                        answered += result["latencyMs"].is_null() ? 0 : 1;
                    }
                    state.counters["game_servers_answered"] = answered;
                }
                platform::install_icmp_broker(nullptr);
            });
        }
    } catch (const std::exception& failure) {
        platform::install_icmp_broker(nullptr);
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_HelperFloodBesideTheProgramsEchoes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace helper_budget_bench
