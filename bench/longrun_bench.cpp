// Long-run tests and the system snapshot.
//
// - A test of six lab hosts at 1 s: the samples written against the rounds its running time
//   allowed, across a quit and a restart half-way (the application's exit flush, then a new test),
//   and the cost of one batch write (the ten rounds of six targets a 10 s write holds).
//   VESSA_LONGRUN_BENCH_SECONDS sets the running time (default 30; 600 for the ten-minute run).
// - One page of 20,000 sample rows out of a session of 200,000.
// - get_system_snapshot's CPU figure against vmstat's over the same second.
//
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "core/json/json.hpp"
#include "core/longrun/longrun_commands.hpp"
#include "core/longrun/session_store.hpp"
#include "core/ping/probes.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/storage/local_databases.hpp"
#include "core/system/system_commands.hpp"
#include "platform/process/child_process.hpp"
#include "core/system/system_info_reader.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using vessa::json::Json;

std::unique_ptr<vessa::storage::LockedDatabase> history_db(const std::filesystem::path& folder)
{
    auto connection = vessa::storage::open_database(folder, vessa::storage::kHistoryFileName,
        vessa::storage::kHistorySchema);
    if (!connection) {
        throw std::runtime_error(connection.error());
    }
    return std::make_unique<vessa::storage::LockedDatabase>(std::move(*connection), vessa::storage::kHistoryDbPoisoned);
}

std::int64_t count(vessa::storage::LockedDatabase& db, const std::string& sql)
{
    auto guard = db.lock();
    auto query = (*guard)->prepare(sql);
    if (!query || !query->step().value_or(false)) {
        return -1;
    }
    return query->column_int64(0);
}

// One half of the run: a test of the six hosts for `seconds`, ended by the application's exit
// (the flush, then the runtime goes away with the test still running).
struct HalfRun {
    std::int64_t session_id = 0;
    double seconds = 0;
};

HalfRun run_half(vessa::lab::LabNetwork& lab, const std::filesystem::path& folder, int seconds)
{
    return lab.run_in("client", [&] {
        vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 16});
        vessa::state::EngineStateInputs inputs;
        inputs.history_db = history_db(folder);
        const auto clients = vessa::create_icmp_clients(runtime.executor());
        inputs.icmp_v4 = clients.v4;
        inputs.icmp_v6 = clients.v6;
        const auto engine = vessa::state::make_engine_state(std::move(inputs));
        Json targets = Json::array();
        for (int i = 0; i < 6; ++i) {
            targets.push_back(Json{{"key", "host:" + std::to_string(i)}, {"host", "198.51.100." + std::to_string(10 + i)}});
        }
        const Json config = {{"targets", targets}, {"interval_ms", 1'000}, {"duration_s", 0}};
        const auto start = std::chrono::steady_clock::now();
        const auto started = runtime.block_on(vessa::longrun::longrun_start(engine, config.dump()));
        if (!started) {
            throw std::runtime_error(started.error().to_text());
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        vessa::longrun::flush_running_longrun(*engine);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        runtime.stop();
        return HalfRun{(*started)["session_id"].get<std::int64_t>(), elapsed};
    });
}

void BM_LongrunSixTargetsAcrossAQuit(benchmark::State& state)
{
    const char* configured = std::getenv("VESSA_LONGRUN_BENCH_SECONDS");
    const int seconds = configured != nullptr ? std::max(2, std::atoi(configured)) : 30;
    try {
        vessa::lab::require_isolated_namespace();
        vessa::lab::LabNetwork lab(vessa::lab::home_topology());
        for (auto _ : state) {
            vessa::test::TempDir folder;
            const auto first = run_half(lab, folder.path(), seconds / 2);
            const auto second = run_half(lab, folder.path(), seconds - seconds / 2);
            auto db = history_db(folder.path());
            // A round starts at once and then every second, so a run of t seconds holds
            // floor(t) + 1 rounds, the last one possibly cut off by the quit.
            const double expected = 6.0 * (static_cast<double>(static_cast<int>(first.seconds)) + 1
                                           + static_cast<double>(static_cast<int>(second.seconds)) + 1);
            const auto written = count(*db, "SELECT COUNT(*) FROM longrun_samples");
            const auto answered = count(*db, "SELECT COUNT(*) FROM longrun_samples WHERE latency_ms IS NOT NULL");
            state.counters["seconds"] = seconds;
            state.counters["expected"] = expected;
            state.counters["written"] = static_cast<double>(written);
            state.counters["answered"] = static_cast<double>(answered);
            state.counters["missing"] = expected - static_cast<double>(written);
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_LongrunSixTargetsAcrossAQuit)->Iterations(1)->Unit(benchmark::kSecond);

// One write as the sampling task makes it every 10 s at 1 s with six targets: 60 samples.
void BM_LongrunBatchWrite(benchmark::State& state)
{
    vessa::test::TempDir folder;
    auto db = history_db(folder.path());
    const auto session = vessa::longrun::insert_session(*db, {1, 1'000, 0, "[]", "null"});
    std::vector<vessa::longrun::LongRunSample> batch;
    for (int round = 0; round < 10; ++round) {
        for (int target = 0; target < 6; ++target) {
            batch.push_back({"host:" + std::to_string(target), 1'700'000'000'000 + round * 1'000, 12.5 + target});
        }
    }
    for (auto _ : state) {
        if (!vessa::longrun::write_samples(*db, *session, batch)) {
            state.SkipWithError("write failed");
            return;
        }
    }
    state.counters["samples_per_batch"] = static_cast<double>(batch.size());
}
BENCHMARK(BM_LongrunBatchWrite)->Unit(benchmark::kMicrosecond);

void BM_LongrunSamplePage20000(benchmark::State& state)
{
    vessa::test::TempDir folder;
    auto db = history_db(folder.path());
    const auto session = vessa::longrun::insert_session(*db, {1, 1'000, 0, "[]", "null"});
    std::vector<vessa::longrun::LongRunSample> batch;
    for (int i = 0; i < 200'000; ++i) {
        batch.push_back({"host:" + std::to_string(i % 6), 1'700'000'000'000 + (i / 6) * 1'000,
            i % 50 == 0 ? std::nullopt : std::optional<double>(10.0 + i % 7)});
    }
    (void)vessa::longrun::write_samples(*db, *session, batch);
    std::int64_t after = 0;
    for (auto _ : state) {
        const auto page = vessa::longrun::sample_page(*db, *session, after, 20'000);
        if (!page || page->size() != 20'000) {
            state.SkipWithError("short page");
            return;
        }
        // The page as the page receives it: JSON text.
        benchmark::DoNotOptimize(page->dump());
        after = (after + 20'000) % 160'000;
    }
}
BENCHMARK(BM_LongrunSamplePage20000)->Unit(benchmark::kMillisecond);

// Our CPU figure and vmstat's for the same second: vmstat samples at its start and one second
// later, our reader at the same two moments (each read right after vmstat starts and ends its
// interval, within a few milliseconds).
void BM_SnapshotCpuAgainstVmstat(benchmark::State& state)
{
    vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
    vessa::state::EngineStateInputs inputs;
    inputs.system_info = std::make_shared<vessa::system::SystemInfoReader>();
    const auto engine = vessa::state::make_engine_state(std::move(inputs));
    double worst = 0;
    double sum_difference = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto vmstat = std::async(std::launch::async, [] { return vessa::platform::run_to_end({"/usr/bin/vmstat", "-n", "1", "2"}); });
        (void)runtime.block_on(vessa::system::get_system_snapshot(engine));
        const auto finished = vmstat.get();
        const auto ours = runtime.block_on(vessa::system::get_system_snapshot(engine));
        if (!finished || !ours || !(*ours)["cpuPct"].is_number()) {
            state.SkipWithError("vmstat or the snapshot gave nothing");
            return;
        }
        // The last line: r b swpd free buff cache si so bi bo in cs us sy id wa st
        const auto& text = finished->output;
        const auto line_start = text.rfind('\n', text.size() - 2);
        int fields[17]{};
        if (std::sscanf(text.c_str() + line_start + 1, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &fields[0],
                &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &fields[7], &fields[8],
                &fields[9], &fields[10], &fields[11], &fields[12], &fields[13], &fields[14], &fields[15], &fields[16])
            < 16) {
            state.SkipWithError("vmstat's line did not read");
            return;
        }
        const double theirs = 100.0 - fields[14] - fields[15];
        const double difference = (*ours)["cpuPct"].get<double>() - theirs;
        worst = std::max(worst, std::abs(difference));
        sum_difference += difference;
        ++rounds;
        state.counters["ours_pct"] = (*ours)["cpuPct"].get<double>();
        state.counters["vmstat_pct"] = theirs;
    }
    state.counters["mean_diff_points"] = rounds > 0 ? sum_difference / rounds : 0;
    state.counters["worst_abs_diff_points"] = worst;
}
BENCHMARK(BM_SnapshotCpuAgainstVmstat)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
