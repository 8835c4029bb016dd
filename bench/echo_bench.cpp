// The system echo against Debian's ping (iputils) on one lab link with a fixed delay: 1,000 echoes
// each from the lab's client to the router across the link, sent one after the other as the
// manual ping sends them (iputils in flood mode, which sends the next echo when the reply is in).
// What is left of a round trip after taking off the configured delay, and its spread, shows what
// each tool adds by its own timing; the rest (the lab's forwarding element) is the same for both.
// The two tools take turns in blocks, so a change of load on the machine falls on both.
//
// CPU time per echo: our echo thread's user and system time, and the ping processes' (start-up
// included). On the lab link both carry the kernel's forwarding of the request, which runs in the
// sender's system call; the loopback benchmark shows the tools' own cost without it.
//
// Both run with the same socket kind: raw (the client's ping_group_range closed) or datagram.
//
// The echoes through the ICMP helper beside the same ones on a datagram socket and Debian's ping,
// on the same delayed link, one echo after the other: the medians of each, and how far the
// helper's lies from the datagram socket's (within 0.2 ms is the target).
// Needs root and an isolated namespace (scripts/bench.sh).
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "bench/support/percentile.hpp"
#include "platform/icmp/icmp_broker.hpp"
#include "core/ping/system_echo.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_network.hpp"

namespace {

using namespace std::chrono_literals;
using vessa::IpAddress;
using vessa::PingOptions;

constexpr int kEchoes = 1000;
constexpr int kEchoBlocks = 4;
constexpr int kEchoesPerBlock = kEchoes / kEchoBlocks;
constexpr auto kConfiguredDelay = 2ms;
constexpr double kConfiguredDelayUs = 2000.0;
const char* const kRouter = "192.168.1.1";

double cpu_us(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Round trips gathered over several blocks, in microseconds.
struct EchoTally {
    double count = 0;
    double sum = 0;
    double squares = 0;
    double cpu_us = 0;
    bool raw_socket = false;

    void add(double rtt_us)
    {
        count += 1;
        sum += rtt_us;
        squares += rtt_us * rtt_us;
    }
    // A block known only by its count, mean and population deviation.
    void add_block(double n, double mean_us, double deviation_us)
    {
        count += n;
        sum += n * mean_us;
        squares += n * (deviation_us * deviation_us + mean_us * mean_us);
    }
    double mean() const { return count > 0 ? sum / count : 0; }
    double deviation() const
    {
        return count > 0 ? std::sqrt(std::max(squares / count - mean() * mean(), 0.0)) : 0;
    }
};

// One block of our echoes on a thread of the client, on one handle as a manual ping run sends them.
void our_block(vessa::lab::LabNetwork& lab, EchoTally& tally)
{
    lab.run_in("client", [&tally] {
        const IpAddress router = *vessa::parse_ip(kRouter);
        rusage before{};
        rusage after{};
        ::getrusage(RUSAGE_THREAD, &before);
        auto handle = vessa::platform::open_icmp_handle();
        if (!handle) {
            return;
        }
        tally.raw_socket = handle->kind() == vessa::platform::IcmpSocketKind::raw;
        for (int echo = 0; echo < kEchoesPerBlock; ++echo) {
            const auto outcome = vessa::icmp_send_echo(*handle, router, PingOptions{});
            if (outcome && outcome->rtt_ms) {
                tally.add(*outcome->rtt_ms * 1000.0);
            }
        }
        ::getrusage(RUSAGE_THREAD, &after);
        tally.cpu_us += cpu_us(after) - cpu_us(before);
    });
}

// One block of iputils ping, quiet: its summary gives the replies, the mean and the population
// deviation (its "mdev") to the microsecond. Its CPU time comes from the reaped child's usage.
void iputils_block(vessa::lab::LabNetwork& lab, EchoTally& tally)
{
    rusage before{};
    rusage after{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    const auto result = lab.run_program("client",
        {"ping", "-n", "-q", "-f", "-c", std::to_string(kEchoesPerBlock), "-W", "1", kRouter}, {.timeout = 30s});
    ::getrusage(RUSAGE_CHILDREN, &after);
    tally.cpu_us += cpu_us(after) - cpu_us(before);

    // "250 packets transmitted, 250 received, ..." and "rtt min/avg/max/mdev = a/b/c/d ms, ...".
    const std::string& output = result.output;
    int replies = 0;
    if (const auto at = output.find(" received"); at != std::string::npos) {
        const auto start = output.rfind(' ', at - 1);
        replies = std::atoi(output.c_str() + (start == std::string::npos ? 0 : start + 1));
    }
    double figures[4]{};
    if (const auto at = output.find("mdev = "); at != std::string::npos
        && std::sscanf(output.c_str() + at, "mdev = %lf/%lf/%lf/%lf", &figures[0], &figures[1], &figures[2],
               &figures[3]) == 4) {
        tally.add_block(replies, figures[1] * 1000.0, figures[3] * 1000.0);
    }
}

void report(benchmark::State& state, const std::string& prefix, const EchoTally& tally)
{
    state.counters[prefix + "_replies"] = tally.count;
    state.counters[prefix + "_excess_us"] = tally.mean() - kConfiguredDelayUs;
    state.counters[prefix + "_sd_us"] = tally.deviation();
    state.counters[prefix + "_cpu_us_echo"] = tally.cpu_us / kEchoes;
}

void BM_EchoAgainstIputilsOnDelayedLink(benchmark::State& state)
{
    const bool raw = state.range(0) == 0;
    try {
        vessa::lab::require_isolated_namespace();
        auto topology = vessa::lab::home_topology();
        topology.link("lan").impairment = vessa::lab::Impairment{.a_to_b = {.delay = kConfiguredDelay}};
        if (raw) {
            topology.node("client").ping_group_range.reset();
        }
        vessa::lab::LabNetwork lab(topology);
        // Resolves the router's link-layer address before anything is timed.
        (void)lab.run_program("client", {"ping", "-c", "1", "-W", "1", kRouter});
        for (auto _ : state) {
            EchoTally ours;
            EchoTally theirs;
            for (int block = 0; block < kEchoBlocks; ++block) {
                our_block(lab, ours);
                iputils_block(lab, theirs);
            }
            if (ours.count == 0 || theirs.count == 0 || ours.raw_socket != raw) {
                state.SkipWithError("no echo came back, or the socket kind is not the one asked for");
                return;
            }
            report(state, "ours", ours);
            report(state, "ping", theirs);
            state.counters["diff_excess_us"] = ours.mean() - theirs.mean();
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_EchoAgainstIputilsOnDelayedLink)
    ->ArgName("datagram")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The tools' own cost per echo, without the forwarding: echoes to loopback in the lab's client,
// raw or datagram as above. Ours also with a socket opened and closed for every echo, as the
// one-shot callers (the LAN sweep, the monitor) send them.
void BM_EchoCpuOnLoopback(benchmark::State& state)
{
    const bool raw = state.range(0) == 0;
    try {
        vessa::lab::require_isolated_namespace();
        auto topology = vessa::lab::home_topology();
        if (raw) {
            topology.node("client").ping_group_range.reset();
        }
        vessa::lab::LabNetwork lab(topology);
        for (auto _ : state) {
            // On one handle, as a manual ping run; and with a handle of its own per echo.
            const auto [ours, per_call] = lab.run_in("client", [] {
                const IpAddress loopback = *vessa::parse_ip("127.0.0.1");
                rusage before{};
                rusage after{};
                ::getrusage(RUSAGE_THREAD, &before);
                auto handle = vessa::platform::open_icmp_handle();
                for (int echo = 0; echo < kEchoes && handle; ++echo) {
                    benchmark::DoNotOptimize(vessa::icmp_send_echo(*handle, loopback, PingOptions{}));
                }
                ::getrusage(RUSAGE_THREAD, &after);
                const double kept = cpu_us(after) - cpu_us(before);
                ::getrusage(RUSAGE_THREAD, &before);
                for (int echo = 0; echo < kEchoes; ++echo) {
                    benchmark::DoNotOptimize(vessa::icmp_send_echo(loopback, PingOptions{}));
                }
                ::getrusage(RUSAGE_THREAD, &after);
                return std::pair(kept, cpu_us(after) - cpu_us(before));
            });
            rusage before{};
            rusage after{};
            ::getrusage(RUSAGE_CHILDREN, &before);
            (void)lab.run_program("client", {"ping", "-n", "-q", "-f", "-c", std::to_string(kEchoes), "127.0.0.1"});
            ::getrusage(RUSAGE_CHILDREN, &after);
            state.counters["ours_cpu_us_echo"] = ours / kEchoes;
            state.counters["ours_own_handle_cpu_us_echo"] = per_call / kEchoes;
            state.counters["ping_cpu_us_echo"] = (cpu_us(after) - cpu_us(before)) / kEchoes;
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_EchoCpuOnLoopback)->ArgName("datagram")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The helper built beside the benchmarks (<build>/desktop), as the tests find it.
std::filesystem::path built_helper()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "desktop"
        / vessa::platform::icmp_helper_name;
}

// One block of echoes on a handle of `kind`, one after the other: their round trips in microseconds.
void kind_block(vessa::lab::LabNetwork& lab, vessa::platform::IcmpSocketKind kind, std::vector<double>& round_trips)
{
    lab.run_in("client", [kind, &round_trips] {
        auto socket = vessa::platform::IcmpSocket::open(vessa::platform::IcmpFamily::v4, kind);
        if (!socket) {
            return;
        }
        vessa::platform::IcmpHandle handle(std::move(*socket));
        const IpAddress router = *vessa::parse_ip(kRouter);
        for (int echo = 0; echo < kEchoesPerBlock; ++echo) {
            const auto outcome = vessa::icmp_send_echo(handle, router, PingOptions{});
            if (outcome && outcome->rtt_ms) {
                round_trips.push_back(*outcome->rtt_ms * 1000.0);
            }
        }
    });
}

// One block of Debian's ping at a short interval, each reply's time read from its line
// ("... time=2.061 ms").
void iputils_lines_block(vessa::lab::LabNetwork& lab, std::vector<double>& round_trips)
{
    const auto result = lab.run_program("client",
        {"ping", "-n", "-i", "0.005", "-c", std::to_string(kEchoesPerBlock), "-W", "1", kRouter}, {.timeout = 60s});
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (const auto at = line.find(" time="); at != std::string::npos) {
            round_trips.push_back(std::atof(line.c_str() + at + 6) * 1000.0);
        }
    }
}

void BM_EchoMedianThroughTheHelper(benchmark::State& state)
{
    try {
        vessa::lab::require_isolated_namespace();
        auto topology = vessa::lab::home_topology();
        topology.link("lan").impairment = vessa::lab::Impairment{.a_to_b = {.delay = kConfiguredDelay}};
        vessa::lab::LabNetwork lab(topology);
        auto broker = std::make_shared<vessa::platform::IcmpBroker>(built_helper());
        vessa::platform::install_icmp_broker(broker);
        (void)lab.run_program("client", {"ping", "-c", "1", "-W", "1", kRouter});
        for (auto _ : state) {
            std::vector<double> datagram;
            std::vector<double> brokered;
            std::vector<double> theirs;
            for (int block = 0; block < kEchoBlocks; ++block) {
                kind_block(lab, vessa::platform::IcmpSocketKind::brokered, brokered);
                kind_block(lab, vessa::platform::IcmpSocketKind::datagram, datagram);
                iputils_lines_block(lab, theirs);
            }
            if (datagram.empty() || brokered.empty() || theirs.empty()) {
                state.SkipWithError("no echo came back through one of the three");
                break;
            }
            const double datagram_median = vessa::bench::percentile(datagram, 0.5);
            const double brokered_median = vessa::bench::percentile(brokered, 0.5);
            const double ping_median = vessa::bench::percentile(theirs, 0.5);
            state.counters["helper_replies"] = static_cast<double>(brokered.size());
            state.counters["datagram_replies"] = static_cast<double>(datagram.size());
            state.counters["ping_replies"] = static_cast<double>(theirs.size());
            state.counters["helper_median_us"] = brokered_median;
            state.counters["datagram_median_us"] = datagram_median;
            state.counters["ping_median_us"] = ping_median;
            state.counters["helper_p90_us"] = vessa::bench::percentile(brokered, 0.9);
            state.counters["datagram_p90_us"] = vessa::bench::percentile(datagram, 0.9);
            state.counters["helper_minus_datagram_us"] = brokered_median - datagram_median;
            state.counters["helper_minus_ping_us"] = brokered_median - ping_median;
            state.counters["within_200us"] = std::abs(brokered_median - datagram_median) <= 200.0 ? 1 : 0;
        }
        vessa::platform::install_icmp_broker(nullptr);
    } catch (const std::exception& failure) {
        vessa::platform::install_icmp_broker(nullptr);
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_EchoMedianThroughTheHelper)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
