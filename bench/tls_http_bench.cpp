// TLS inspection and HTTP timing against Debian's tools on the same lab server: openssl s_server
// (its built-in page, -www, TLS 1.3) on a host 5 ms away each way, reached by the lab's client. 50
// runs of each tool, taking turns, and the median of each figure:
//   - the TLS handshake of tool_tls_inspect against openssl s_client's and curl's
//     (time_appconnect − time_connect, cold and warm: see curl_times). s_client prints no times, so its handshake is read from its
//     system calls under strace (only connect and write stop it): from its TCP connect returning to
//     its write of the client's Finished, the second write on the socket in TLS 1.3 — the span ours
//     measures too;
//   - each phase of tool_http_timing (DNS, connect, TLS, first byte, total) against curl -w on the
//     same URL, cold and warm, the name answered by the lab's resolver.
// Our 50 runs come first, one after the other, and then the other tools': each program is started
// by forking this process, which also holds our tool and the lab's resolver and link delays, and
// on a busy machine a run of ours just after such a fork was 7 ms slower in its DNS and TLS phases
// and 20 ms in total than one after another run of ours (taking turns would charge that to us).
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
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
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 50;
const char* const kServer = "203.0.113.50";
const char* const kName = "bench.example";
const char* const kWarmName = "warm.example";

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
            std::vector<std::string>{std::string(kName) + ". 300 IN A " + kServer,
                std::string(kWarmName) + ". 300 IN A " + kServer});
        const auto credentials = lab->trust().issue({kName, kWarmName, kServer});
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

    // curl's -w times in milliseconds: namelookup, connect, appconnect, starttransfer, total. A
    // fresh curl pays its one-off start-up work (name service modules, OpenSSL's configuration and
    // algorithms, the CA file) inside the phases of its first transfer, which a long-running
    // program such as ours pays once. `warm` has the same curl first fetch another name on the same
    // server and reports its second transfer: its own name lookup, connection and full handshake
    // (no reuse and no resumption across names), with the start-up work already done.
    std::vector<double> curl_times(const std::string& url, bool warm)
    {
        std::vector<std::string> argv{"curl", "-s", "--noproxy", "*", "--cacert", lab->trust().ca_certificate().string(),
            "-w", "%{time_namelookup} %{time_connect} %{time_appconnect} %{time_starttransfer} %{time_total}\n"};
        if (warm) {
            argv.insert(argv.end(), {"-o", "/dev/null", std::string("https://") + kWarmName + "/"});
        }
        argv.insert(argv.end(), {"-o", "/dev/null", url});
        const auto result = lab->run_program("client", argv);
        // The last line is the transfer asked for.
        auto text = std::string_view(result.output);
        while (text.ends_with('\n')) {
            text.remove_suffix(1);
        }
        const auto last = text.rfind('\n');
        const std::string line(last == std::string_view::npos ? text : text.substr(last + 1));
        double t[5]{};
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf", &t[0], &t[1], &t[2], &t[3], &t[4]) != 5) {
            return {};
        }
        return {t[0] * 1000, t[1] * 1000, t[2] * 1000, t[3] * 1000, t[4] * 1000};
    }

    // openssl s_client's handshake in milliseconds, from `strace -ttt -T` of its run: the TCP
    // socket's connect returning to the return of its second write on that socket (the name
    // service's local socket is connected first and skipped). None when the trace lacks either.
    std::optional<double> s_client_handshake_ms()
    {
        const auto trace = folder.path() / "s_client.trace";
        std::filesystem::remove(trace);
        lab->run_program("client", {"strace", "-f", "--seccomp-bpf", "-ttt", "-T", "-e", "trace=connect,write", "-o",
            trace.string(), "openssl", "s_client", "-brief", "-verify_quiet", "-noservername", "-CAfile",
            lab->trust().ca_certificate().string(), "-connect", std::string(kServer) + ":443"});
        std::ifstream in(trace);
        std::string line;
        std::optional<double> connected;
        int socket = -1;
        int writes = 0;
        while (std::getline(in, line)) {
            // "<pid> <seconds.micros> <call>(<fd>, …) = <result> <<duration>>"
            std::istringstream fields(line);
            std::string pid;
            double at = 0;
            std::string call;
            if (!(fields >> pid >> at >> call)) {
                continue;
            }
            const auto open = line.rfind('<');
            const double took = open == std::string::npos ? 0 : std::strtod(line.c_str() + open + 1, nullptr);
            int fd = -1;
            const bool inet = line.find("sa_family=AF_INET") != std::string::npos;
            if (std::sscanf(call.c_str(), "connect(%d,", &fd) == 1 && inet && socket < 0) {
                socket = fd;
                connected = at + took;
            } else if (std::sscanf(call.c_str(), "write(%d,", &fd) == 1 && fd == socket && ++writes == 2) {
                return (at + took - *connected) * 1000.0;
            }
        }
        return std::nullopt;
    }

    std::optional<vessa::lab::LabNetwork> lab;
    vessa::test::TempDir folder;
};

void BM_TlsHandshakeAgainstSClientAndCurl(benchmark::State& state)
{
    try {
        BenchLab bench;
        for (auto _ : state) {
            std::vector<double> ours;
            std::vector<double> s_client;
            std::vector<double> curl_warm;
            std::vector<double> curl_cold;
            for (int run = 0; run < kRuns; ++run) {
                const auto report = bench.lab->run_in_with_mounts("client", [] {
                    vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
                    return runtime.block_on(vessa::tlsinspect::tool_tls_inspect({kServer, std::nullopt}));
                });
                if (report.handshake_ms) {
                    ours.push_back(*report.handshake_ms);
                }
            }
            // Then the other tools, each a program of its own: see the note at the top.
            for (int run = 0; run < kRuns; ++run) {
                if (const auto times = bench.curl_times(std::string("https://") + kServer + "/", true); !times.empty()) {
                    curl_warm.push_back(times[2] - times[1]);
                }
                if (const auto took = bench.s_client_handshake_ms()) {
                    s_client.push_back(*took);
                }
                if (const auto times = bench.curl_times(std::string("https://") + kServer + "/", false); !times.empty()) {
                    curl_cold.push_back(times[2] - times[1]);
                }
            }
            if (ours.empty() || s_client.empty() || curl_warm.empty() || curl_cold.empty()) {
                state.SkipWithError("no handshake completed");
                return;
            }
            state.counters["ours_handshake_ms"] = median(ours);
            state.counters["s_client_handshake_ms"] = median(s_client);
            state.counters["curl_warm_handshake_ms"] = median(curl_warm);
            state.counters["curl_cold_handshake_ms"] = median(curl_cold);
            state.counters["diff_s_client_ms"] = median(ours) - median(s_client);
            state.counters["diff_curl_warm_ms"] = median(ours) - median(curl_warm);
            state.counters["runs"] = static_cast<double>(ours.size());
            state.counters["s_client_runs"] = static_cast<double>(s_client.size());
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_TlsHandshakeAgainstSClientAndCurl)->Iterations(1)->Unit(benchmark::kMillisecond);

// curl's -w times as the phases tool_http_timing reports.
void add_curl_phases(std::map<std::string, std::vector<double>>& curl, const std::vector<double>& t)
{
    if (t.empty()) {
        return;
    }
    curl["dns"].push_back(t[0]);
    curl["connect"].push_back(t[1] - t[0]);
    curl["tls"].push_back(t[2] - t[1]);
    curl["first_byte"].push_back(t[3] - t[2]);
    curl["total"].push_back(t[4]);
}

void BM_HttpTimingAgainstCurl(benchmark::State& state)
{
    try {
        BenchLab bench;
        const std::string url = std::string("https://") + kName + "/";
        for (auto _ : state) {
            std::map<std::string, std::vector<double>> ours;
            std::map<std::string, std::vector<double>> curl_warm;
            std::map<std::string, std::vector<double>> curl_cold;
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
            }
            // Then curl, a program of its own: see the note at the top.
            for (int run = 0; run < kRuns; ++run) {
                add_curl_phases(curl_warm, bench.curl_times(url, true));
                add_curl_phases(curl_cold, bench.curl_times(url, false));
            }
            if (ours["total"].empty() || curl_warm["total"].empty() || curl_cold["total"].empty()) {
                state.SkipWithError("no fetch completed");
                return;
            }
            for (const char* phase : {"dns", "connect", "tls", "first_byte", "total"}) {
                state.counters[std::string("ours_") + phase + "_ms"] = median(ours[phase]);
                state.counters[std::string("curl_warm_") + phase + "_ms"] = median(curl_warm[phase]);
                state.counters[std::string("curl_cold_") + phase + "_ms"] = median(curl_cold[phase]);
                state.counters[std::string("diff_warm_") + phase + "_ms"] = median(ours[phase]) - median(curl_warm[phase]);
            }
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_HttpTimingAgainstCurl)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
