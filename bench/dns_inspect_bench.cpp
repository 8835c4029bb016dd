// The DNS inspector against Debian's dig (UDP, TCP) and kdig from knot-dnsutils (TLS, HTTPS), on
// the same lab path with a 2 ms delay each way on the client's link, to a lab resolver on 1.1.1.1
// (UDP, TCP) and to dnsdist in front of it on 1.0.0.1 (TLS, HTTPS over HTTP/2): 200
// queries per tool and transport, taken in turns of blocks. For each: median and 95th percentile
// of the time the tool reports for the exchange and of the wall time per query (for dig and kdig
// that includes starting the process; ours is one inspection in a running program). And a
// comparison of six resolvers of different delays: its wall time above the slowest one's delay.
// Needs root and an isolated namespace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/percentile.hpp"
#include "core/dnsinspect/compare.hpp"
#include "core/dnsinspect/inspect_query.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/dnsdist_front.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vessa::dnsinspect::InspectQuery;
using vessa::dnsinspect::Transport;

constexpr int kQueries = 200;
constexpr int kQueryBlocks = 4;
constexpr auto kLinkDelay = 2ms;

struct Samples {
    std::vector<double> reported_ms;
    std::vector<double> wall_ms;
};

vessa::lab::Topology lab_topology()
{
    auto topology = vessa::lab::home_topology();
    topology.link("lan").impairment = vessa::lab::Impairment{.a_to_b = {.delay = kLinkDelay}, .b_to_a = {.delay = kLinkDelay}};
    return topology;
}

void our_block(vessa::lab::LabNetwork& lab, Transport transport, const std::string& server, int count,
    Samples& samples)
{
    lab.run_in_with_mounts("client", [&] {
        vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        for (int query = 0; query < count; ++query) {
            InspectQuery question{.name = "www.lab.test", .record_type = "A", .server = server, .transport = transport};
            const auto started = Clock::now();
            const auto result = runtime.block_on(vessa::dnsinspect::inspect_query(question));
            const double wall = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            if (!result.error) {
                samples.reported_ms.push_back(result.query_ms);
                samples.wall_ms.push_back(wall);
            }
        }
    });
}

// dig prints ";; Query time: N msec"; kdig ";; From 1.1.1.1@53(UDP) in 4.5 ms".
std::optional<double> reported_time(const std::string& output)
{
    if (const auto at = output.find(";; Query time: "); at != std::string::npos) {
        return std::strtod(output.c_str() + at + 15, nullptr);
    }
    if (const auto from = output.find(";; From "); from != std::string::npos) {
        if (const auto in = output.find(" in ", from); in != std::string::npos) {
            return std::strtod(output.c_str() + in + 4, nullptr);
        }
    }
    return std::nullopt;
}

void their_block(vessa::lab::LabNetwork& lab, const std::vector<std::string>& argv, int count, Samples& samples)
{
    for (int query = 0; query < count; ++query) {
        const auto started = Clock::now();
        const auto result = lab.run_program("client", argv, {.timeout = 10s});
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (const auto time = reported_time(result.output); time && result.exit_code == 0) {
            samples.reported_ms.push_back(*time);
            samples.wall_ms.push_back(wall);
        }
    }
}

void report(benchmark::State& state, const std::string& prefix, const Samples& samples)
{
    state.counters[prefix + "_n"] = static_cast<double>(samples.wall_ms.size());
    state.counters[prefix + "_reported_p50_ms"] = vessa::bench::percentile(samples.reported_ms, 0.5);
    state.counters[prefix + "_reported_p95_ms"] = vessa::bench::percentile(samples.reported_ms, 0.95);
    state.counters[prefix + "_wall_p50_ms"] = vessa::bench::percentile(samples.wall_ms, 0.5);
    state.counters[prefix + "_wall_p95_ms"] = vessa::bench::percentile(samples.wall_ms, 0.95);
}

struct Peer {
    Transport transport;
    const char* name;
    std::string server;
    std::vector<std::string> argv;
};

void BM_InspectAgainstDigAndKdig(benchmark::State& state)
{
    const Peer peers[] = {
        {Transport::udp, "dig_udp", "1.1.1.1", {"dig", "+tries=1", "+time=2", "@1.1.1.1", "www.lab.test", "A"}},
        {Transport::tcp, "dig_tcp", "1.1.1.1", {"dig", "+tcp", "+tries=1", "+time=2", "@1.1.1.1", "www.lab.test", "A"}},
        {Transport::dot, "kdig_tls", "1.0.0.1",
            {"kdig", "+tls-ca", "+tls-hostname=one.one.one.one.lab", "@1.0.0.1", "www.lab.test", "A"}},
        {Transport::doh, "kdig_https", "1.0.0.1",
            {"kdig", "+https", "+tls-ca", "+tls-hostname=one.one.one.one.lab", "@1.0.0.1", "www.lab.test", "A"}},
    };
    const Peer& peer = peers[state.range(0)];
    try {
        vessa::lab::require_isolated_namespace();
        vessa::lab::LabNetwork lab(lab_topology());
        lab.start_server<vessa::lab::FakeDnsServer>("cloudflare", "1.1.1.1",
            std::vector<std::string>{"www.lab.test. 300 IN A 198.51.100.10"});
        vessa::lab::start_dnsdist(lab, "cloudflare", "1.0.0.1", "1.1.1.1",
            lab.trust().issue({"one.one.one.one.lab", "1.0.0.1"}));
        // dnsdist answers once it has started; one query that succeeds is not timed.
        for (int attempt = 0; attempt < 100; ++attempt) {
            Samples warm;
            our_block(lab, peer.transport, peer.server, 1, warm);
            if (!warm.wall_ms.empty()) {
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        for (auto _ : state) {
            Samples ours;
            Samples theirs;
            for (int block = 0; block < kQueryBlocks; ++block) {
                our_block(lab, peer.transport, peer.server, kQueries / kQueryBlocks, ours);
                their_block(lab, peer.argv, kQueries / kQueryBlocks, theirs);
            }
            if (ours.wall_ms.empty() || theirs.wall_ms.empty()) {
                state.SkipWithError("no answers");
                return;
            }
            report(state, "ours", ours);
            report(state, peer.name, theirs);
            state.counters["diff_reported_p50_ms"] =
                vessa::bench::percentile(ours.reported_ms, 0.5) - vessa::bench::percentile(theirs.reported_ms, 0.5);
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_InspectAgainstDigAndKdig)
    ->ArgName("udp_tcp_tls_https")
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Six resolvers answering after 0, 10, 20, 30, 40 and 50 ms: the comparison's wall time above the
// slowest one's delay, median of 20 runs.
void BM_CompareSixResolvers(benchmark::State& state)
{
    const std::pair<const char*, const char*> resolvers[] = {{"cloudflare", "1.1.1.1"}, {"cloudflare", "1.0.0.1"},
        {"google", "8.8.8.8"}, {"google", "8.8.4.4"}, {"quad9", "9.9.9.9"}, {"opendns", "208.67.222.222"}};
    try {
        vessa::lab::require_isolated_namespace();
        vessa::lab::LabNetwork lab(vessa::lab::home_topology());
        std::vector<InspectQuery> queries;
        int delay = 0;
        for (const auto& [node, address] : resolvers) {
            auto& server = lab.start_server<vessa::lab::FakeDnsServer>(node, address,
                std::vector<std::string>{"www.lab.test. 300 IN A 198.51.100.10"});
            server.set_delay("www.lab.test.", std::chrono::milliseconds(delay));
            delay += 10;
            queries.push_back(InspectQuery{.name = "www.lab.test", .record_type = "A", .server = address});
        }
        for (auto _ : state) {
            const auto excess = lab.run_in("client", [&] {
                vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
                std::vector<double> over;
                for (int run = 0; run < 20; ++run) {
                    const auto started = Clock::now();
                    const auto comparison = runtime.block_on(vessa::dnsinspect::tool_dns_compare(queries));
                    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                    double slowest = 0;
                    for (const auto& result : comparison.results) {
                        slowest = std::max(slowest, result.query_ms);
                    }
                    if (comparison.failed.empty()) {
                        over.push_back(wall - slowest);
                    }
                }
                return over;
            });
            state.counters["runs"] = static_cast<double>(excess.size());
            state.counters["over_slowest_p50_ms"] = vessa::bench::percentile(excess, 0.5);
            state.counters["over_slowest_p95_ms"] = vessa::bench::percentile(excess, 0.95);
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_CompareSixResolvers)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
