// The hold test's accuracy and its reader's cost.
//   - BM_HoldReaderThroughput: the response reader on a 16 MB chunked body fed in 32 KiB reads.
//   - BM_HoldReaderMemory: the most the reader buffers while fed 4 MB of what a hostile server may
//     send (a head that never ends, an endless chunk-size line, an endless trailer, endless 1xx
//     heads): the figure must stay near the 64 KiB head limit plus one read.
//   - BM_HoldScenarioCodes: whole hold tests through the lab middlebox, one per scripted behaviour,
//     counting the codes that came out right (1 each), the comparison's cut by name and cut by
//     address, a healthy run's length against the 22.5 s its quiet periods and paced request take
//     at least, and the throttled run's kbps beside curl's download rate through the same box.
// Needs root and an isolated namespace for the lab part (scripts/test.sh runs benchmarks in one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/holdtest/hold_commands.hpp"
#include "core/holdtest/hold_run.hpp"
#include "core/holdtest/http1_reader.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/hold_middlebox.hpp"
#include "tests/lab/servers/hold_site_server.hpp"

namespace {

using namespace std::chrono_literals;
using vessa::holdtest::FeedResult;
using vessa::holdtest::HoldCode;

std::string chunked_body(std::size_t total)
{
    std::string body = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'x') + "\r\n";
    while (body.size() < total) {
        body += chunk;
    }
    return body + "0\r\n\r\n";
}

void BM_HoldReaderThroughput(benchmark::State& state)
{
    const std::string response = chunked_body(16'000'000);
    for (auto _ : state) {
        vessa::holdtest::Http1Reader reader;
        FeedResult::Kind kind = FeedResult::Kind::more;
        for (std::size_t at = 0; at < response.size() && kind == FeedResult::Kind::more; at += 32'768) {
            kind = vessa::holdtest::http1_feed(reader, std::string_view(response).substr(at, 32'768)).kind;
        }
        benchmark::DoNotOptimize(kind);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * response.size()));
}
BENCHMARK(BM_HoldReaderThroughput)->Unit(benchmark::kMillisecond);

std::size_t buffered(const vessa::holdtest::Http1Reader& reader)
{
    std::size_t size = reader.head.capacity();
    if (const auto* line = std::get_if<vessa::holdtest::ReadingChunkSize>(&reader.state)) {
        size += line->line.capacity();
    }
    if (const auto* line = std::get_if<vessa::holdtest::ReadingTrailer>(&reader.state)) {
        size += line->line.capacity();
    }
    return size;
}

void BM_HoldReaderMemory(benchmark::State& state)
{
    const std::string ok = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string interim;
    while (interim.size() < 4'000'000) {
        interim += "HTTP/1.1 100 Continue\r\n\r\n";
    }
    const std::vector<std::string> hostile = {std::string(4'000'000, 'H'), ok + std::string(4'000'000, '1'),
        ok + "0\r\n" + std::string(4'000'000, 't'), interim};
    std::size_t most = 0;
    for (auto _ : state) {
        for (const auto& stream : hostile) {
            vessa::holdtest::Http1Reader reader;
            for (std::size_t at = 0; at < stream.size(); at += 32'768) {
                const auto fed = vessa::holdtest::http1_feed(reader, std::string_view(stream).substr(at, 32'768));
                most = std::max(most, buffered(reader));
                if (fed.kind != FeedResult::Kind::more) {
                    break;
                }
            }
        }
    }
    state.counters["most_buffered_bytes"] = static_cast<double>(most);
}
BENCHMARK(BM_HoldReaderMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr const char* kBenchSite = "203.0.113.20";

struct BenchScenario {
    const char* counter;
    const char* address;
    vessa::lab::MiddleboxRule rule;
    bool small_requests;
    HoldCode code;
};

void BM_HoldScenarioCodes(benchmark::State& state)
{
    try {
        vessa::lab::require_isolated_namespace();
        vessa::lab::LabNetwork lab;
        const auto credentials = lab.trust().issue({"site.example", "blocked.example", "control.example"});
        lab.start_server<vessa::lab::HoldSiteServer>("docs", credentials, kBenchSite);
        lab.start_server<vessa::lab::HoldSiteServer>("docs", credentials, "203.0.113.21",
            vessa::lab::HoldSiteSettings{.status = 429});
        lab.start_server<vessa::lab::HoldSiteServer>("docs", credentials, "203.0.113.22",
            vessa::lab::HoldSiteSettings{.close_after = 1});
        lab.start_server<vessa::lab::HoldSiteServer>("docs", credentials, "203.0.113.23",
            vessa::lab::HoldSiteSettings{.page_bytes = 100'000});
        lab.start_server<vessa::lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"blocked.example. 300 IN A 203.0.113.41", "control.example. 300 IN A 203.0.113.20",
                "site.example. 300 IN A 203.0.113.42"});
        lab.start_server<vessa::lab::HoldMiddlebox>("docs", "203.0.113.41", "203.0.113.23",
            vessa::lab::MiddleboxRule{.only_server_name = "blocked.example", .cut_after_bytes = 150'000});
        lab.start_server<vessa::lab::HoldMiddlebox>("docs", "203.0.113.42", "203.0.113.23",
            vessa::lab::MiddleboxRule{.cut_after_bytes = 150'000});
        const std::vector<BenchScenario> scenarios = {
            {"healthy", kBenchSite, {}, false, HoldCode::hold_ok},
            {"cut_after_150000_bytes", "203.0.113.31", {.cut_after_bytes = 150'000}, false, HoldCode::cut_after_bytes},
            {"cut_after_2s", "203.0.113.32", {.cut_after_time = 2'000ms}, true, HoldCode::cut_after_time},
            {"idle_killed_within_5s", "203.0.113.33", {.kill_idle_after = 4'500ms}, false, HoldCode::idle_killed},
            {"idle_killed_within_15s", "203.0.113.34", {.kill_idle_after = 10'000ms}, false, HoldCode::idle_killed},
            {"throttled_160kbps", "203.0.113.35", {.throttle_bytes_per_second = 20'000}, false, HoldCode::throttled},
            {"answers_429", "203.0.113.21", {}, false, HoldCode::site_refused},
            {"closes_keepalive_early", "203.0.113.22", {}, false, HoldCode::hold_ok},
        };
        for (const auto& scenario : scenarios) {
            if (std::string(scenario.address).starts_with("203.0.113.3")) {
                lab.start_server<vessa::lab::HoldMiddlebox>("docs", scenario.address, kBenchSite, scenario.rule);
            }
        }
        for (auto _ : state) {
            const auto [reports, comparisons] = lab.run_in_with_mounts("client", [&] {
                vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
                auto reports = runtime.block_on([&]() -> boost::asio::awaitable<std::vector<vessa::holdtest::HoldReport>> {
                    std::vector<boost::asio::awaitable<vessa::holdtest::HoldReport>> runs;
                    for (const auto& scenario : scenarios) {
                        runs.push_back(vessa::holdtest::run_hold_test(
                            vessa::holdtest::HoldInput{"site.example", "/",
                                scenario.small_requests ? std::nullopt : std::optional<std::string>("/__down?bytes=100000")},
                            vessa::parse_ip(scenario.address), true));
                    }
                    auto running = vessa::run_all(std::move(runs));
                    co_return co_await std::move(running);
                }());
                auto comparisons = runtime.block_on([]() -> boost::asio::awaitable<std::vector<vessa::holdtest::CompareReport>> {
                    std::vector<boost::asio::awaitable<vessa::holdtest::CompareReport>> runs;
                    runs.push_back(vessa::holdtest::hold_compare("blocked.example", "control.example"));
                    runs.push_back(vessa::holdtest::hold_compare("site.example", "control.example"));
                    auto running = vessa::run_all(std::move(runs));
                    co_return co_await std::move(running);
                }());
                return std::pair{reports, comparisons};
            });
            int right = 0;
            for (std::size_t i = 0; i < scenarios.size(); ++i) {
                const bool ok = reports[i].result.code == scenarios[i].code;
                right += ok ? 1 : 0;
                state.counters[scenarios[i].counter] = ok ? 1 : 0;
            }
            state.counters["codes_right"] = right;
            state.counters["codes_total"] = static_cast<double>(scenarios.size());
            state.counters["cut_by_name_right"] = comparisons[0].code == vessa::holdtest::CompareCode::cut_by_name;
            state.counters["cut_by_address_right"] = comparisons[1].code == vessa::holdtest::CompareCode::cut_by_address;
            state.counters["healthy_run_ms"] = reports[0].ms;
            state.counters["healthy_phase_floor_ms"] = 22'500;
            state.counters["throttled_kbps"] = reports[5].result.kbps.value_or(0);
            const auto curl = lab.run_program("client", {"curl", "-s", "-o", "/dev/null", "--noproxy", "*", "--cacert",
                lab.trust().ca_certificate().string(), "--resolve", "site.example:443:203.0.113.35", "-w",
                "%{speed_download}", "https://site.example/__down?bytes=100000"}, {.timeout = 60s});
            double bytes_per_second = 0;
            std::sscanf(curl.output.c_str(), "%lf", &bytes_per_second);
            state.counters["curl_throttled_kbps"] = bytes_per_second * 8 / 1000;
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_HoldScenarioCodes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
