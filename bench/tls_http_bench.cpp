// TLS inspection and HTTP timing against Debian's tools on the same lab server: openssl s_server
// (its built-in page, -www) on a host 5 ms away each way, reached by the lab's client. 50 runs of
// each tool, taking turns, and the median of each figure:
//   - the TLS handshake of tool_tls_inspect against curl's (time_appconnect − time_connect) and
//     against openssl s_time's whole connection (connect, handshake and close; one round trip more);
//   - each phase of tool_http_timing (DNS, connect, TLS, first byte, total) against curl -w on the
//     same URL, the name answered by the lab's resolver.
// Needs root and an isolated namespace (scripts/test.sh runs the benchmarks in one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "core/httptiming/http_timing.hpp"
#include "core/runtime/runtime.hpp"
#include "core/tlsinspect/tls_inspect.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 50;
const char* const kServer = "203.0.113.50";
const char* const kName = "bench.example";

double median(std::vector<double> values)
{
    if (values.empty()) {
        return -1;
    }
    std::ranges::sort(values);
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A lab with the server 5 ms away each way on the provider's line and s_server listening.
struct BenchLab {
    BenchLab()
    {
        vessa::lab::require_isolated_namespace();
        auto topology = vessa::lab::home_topology();
        topology.link("line").impairment = vessa::lab::Impairment{.a_to_b = {.delay = 5ms}, .b_to_a = {.delay = 5ms}};
        lab.emplace(topology);
        lab->start_server<vessa::lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{std::string(kName) + ". 300 IN A " + kServer});
        const auto credentials = lab->trust().issue({kName, kServer});
        lab->start_process("docs", {"openssl", "s_server", "-quiet", "-www", "-accept", std::string(kServer) + ":443",
            "-cert", credentials.certificate.string(), "-key", credentials.private_key.string(), "-cert_chain",
            credentials.certificate.string()});
        for (int attempt = 0; attempt < 200; ++attempt) {
            const bool listening = lab->run_in("client", [] {
                boost::asio::io_context io;
                boost::asio::ip::tcp::socket socket(io);
                boost::system::error_code error;
                socket.connect({boost::asio::ip::make_address(kServer), 443}, error);
                return !error;
            });
            if (listening) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        throw std::runtime_error("openssl s_server did not start");
    }

    // curl's -w times in milliseconds: namelookup, connect, appconnect, starttransfer, total.
    std::vector<double> curl_times(const std::string& url)
    {
        const auto result = lab->run_program("client", {"curl", "-s", "-o", "/dev/null", "--noproxy", "*", "--cacert",
            lab->trust().ca_certificate().string(), "-w",
            "%{time_namelookup} %{time_connect} %{time_appconnect} %{time_starttransfer} %{time_total}", url});
        double t[5]{};
        if (std::sscanf(result.output.c_str(), "%lf %lf %lf %lf %lf", &t[0], &t[1], &t[2], &t[3], &t[4]) != 5) {
            return {};
        }
        return {t[0] * 1000, t[1] * 1000, t[2] * 1000, t[3] * 1000, t[4] * 1000};
    }

    std::optional<vessa::lab::LabNetwork> lab;
};

void BM_TlsHandshakeAgainstCurlAndSTime(benchmark::State& state)
{
    try {
        BenchLab bench;
        for (auto _ : state) {
            std::vector<double> ours;
            std::vector<double> curl;
            for (int run = 0; run < kRuns; ++run) {
                const auto report = bench.lab->run_in_with_mounts("client", [] {
                    vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
                    return runtime.block_on(vessa::tlsinspect::tool_tls_inspect({kServer, std::nullopt}));
                });
                if (report.handshake_ms) {
                    ours.push_back(*report.handshake_ms);
                }
                const auto times = bench.curl_times(std::string("https://") + kServer + "/");
                if (!times.empty()) {
                    curl.push_back(times[2] - times[1]);
                }
            }
            // s_time: connections made one after the other for 5 s, without a page.
            const auto s_time = bench.lab->run_program("client", {"openssl", "s_time", "-connect",
                std::string(kServer) + ":443", "-new", "-time", "5"}, {.timeout = 30s});
            // "N connections in T real seconds, …": the first summary line counts CPU seconds instead.
            int connections = 0;
            long seconds = 0;
            if (const auto at = s_time.output.find(" real seconds"); at != std::string::npos) {
                const auto start = s_time.output.rfind('\n', at);
                std::sscanf(s_time.output.c_str() + (start == std::string::npos ? 0 : start + 1),
                    "%d connections in %ld real seconds", &connections, &seconds);
            }
            if (ours.empty() || curl.empty()) {
                state.SkipWithError("no handshake completed");
                return;
            }
            state.counters["ours_handshake_ms"] = median(ours);
            state.counters["curl_handshake_ms"] = median(curl);
            state.counters["diff_handshake_ms"] = median(ours) - median(curl);
            state.counters["s_time_connection_ms"] =
                connections > 0 ? static_cast<double>(seconds) * 1000 / connections : -1;
            state.counters["runs"] = static_cast<double>(ours.size());
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_TlsHandshakeAgainstCurlAndSTime)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HttpTimingAgainstCurl(benchmark::State& state)
{
    try {
        BenchLab bench;
        const std::string url = std::string("https://") + kName + "/";
        for (auto _ : state) {
            std::map<std::string, std::vector<double>> ours;
            std::map<std::string, std::vector<double>> curl;
            for (int run = 0; run < kRuns; ++run) {
                const auto report = bench.lab->run_in_with_mounts("client", [&] {
                    vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
                    return runtime.block_on(vessa::httptiming::tool_http_timing(url));
                });
                if (report.hops.size() == 1 && !report.hops[0].error) {
                    const auto& hop = report.hops[0];
                    ours["dns"].push_back(hop.dns_ms.value_or(-1));
                    ours["connect"].push_back(hop.connect_ms.value_or(-1));
                    ours["tls"].push_back(hop.tls_ms.value_or(-1));
                    ours["first_byte"].push_back(hop.ttfb_ms.value_or(-1));
                    ours["total"].push_back(hop.total_ms);
                }
                const auto t = bench.curl_times(url);
                if (!t.empty()) {
                    curl["dns"].push_back(t[0]);
                    curl["connect"].push_back(t[1] - t[0]);
                    curl["tls"].push_back(t[2] - t[1]);
                    curl["first_byte"].push_back(t[3] - t[2]);
                    curl["total"].push_back(t[4]);
                }
            }
            if (ours["total"].empty() || curl["total"].empty()) {
                state.SkipWithError("no fetch completed");
                return;
            }
            for (const char* phase : {"dns", "connect", "tls", "first_byte", "total"}) {
                state.counters[std::string("ours_") + phase + "_ms"] = median(ours[phase]);
                state.counters[std::string("curl_") + phase + "_ms"] = median(curl[phase]);
                state.counters[std::string("diff_") + phase + "_ms"] = median(ours[phase]) - median(curl[phase]);
            }
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_HttpTimingAgainstCurl)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
