// Long-run tests in the lab: a line that goes dark for a few seconds, a home router that drops
// echo requests (answered by its refused TCP connects), an internet target whose first resolver
// ignores echoes, and an application that quits in the middle of a test.
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/longrun/longrun_commands.hpp"
#include "core/longrun/open_sessions.hpp"
#include "core/longrun/running_test.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/storage/local_databases.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/history_engine.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::longrun {
namespace {

using namespace std::chrono_literals;
using json::Json;

class LongrunLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        auto topology = lab::home_topology();
        topology.link("line").impairment = lab::Impairment{};
        topology.node("router").nftables = lab::drop_echo_requests;
        topology.node("cloudflare").nftables = lab::drop_echo_requests;
        lab.emplace(topology);
    }

    std::shared_ptr<state::EngineState> make_engine(Runtime& runtime)
    {
        state::EngineStateInputs inputs;
        inputs.network_interface.gateway_ip = "192.168.1.1";
        inputs.network_interface.local_ip = "192.168.1.100";
        return test::engine_with_history_db(folder.path(), runtime.executor(), std::move(inputs));
    }

    static std::int64_t start(Runtime& runtime, const std::shared_ptr<state::EngineState>& engine, std::uint64_t duration_s)
    {
        const Json config = {{"targets", Json::array({Json{{"key", "internet"}, {"label", "Internet"}},
                                             Json{{"key", "router"}, {"label", "Router"}},
                                             Json{{"key", "host:docs"}, {"host", "198.51.100.20"}}})},
            {"interval_ms", 1'000}, {"duration_s", duration_s}, {"meta", Json{{"appVersion", "lab"}}}};
        const auto started = runtime.block_on(longrun_start(engine, config.dump()));
        EXPECT_TRUE(started) << started.error().to_text();
        return started ? (*started)["session_id"].get<std::int64_t>() : -1;
    }

    static Json all_samples(Runtime& runtime, const std::shared_ptr<state::EngineState>& engine, std::int64_t id)
    {
        const auto page = runtime.block_on(longrun_samples(engine, id, 0, 20'000));
        EXPECT_TRUE(page) << page.error();
        return page.value_or(Json::array());
    }

    // The latencies of one target, in sample order: true for an answer, false for a loss.
    static std::vector<bool> answers_of(const Json& samples, std::string_view key)
    {
        std::vector<bool> answers;
        for (const auto& row : samples) {
            if (row[2] == key) {
                answers.push_back(!row[3].is_null());
            }
        }
        return answers;
    }

    std::optional<lab::LabNetwork> lab;
    test::TempDir folder;
};

TEST_F(LongrunLabTest, OutageOnTheLineShowsAsLostSamplesWhileTheRouterAnswersOverTcp)
{
    lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 8});
        const auto engine = make_engine(runtime);
        const auto id = start(runtime, engine, 0);

        const auto count = [&](std::string_view key, bool answered) {
            const auto answers = answers_of(all_samples(runtime, engine, id), key);
            return std::count(answers.begin(), answers.end(), answered);
        };
        ASSERT_TRUE(test::eventually([&] { return count("host:docs", true) >= 2; }));
        lab->impairment("line").set({.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}, .seed = 1});
        ASSERT_TRUE(test::eventually([&] { return count("host:docs", false) >= 2; }));
        lab->impairment("line").set({});
        const auto lost = count("host:docs", false);
        ASSERT_TRUE(test::eventually([&] {
            const auto answers = answers_of(all_samples(runtime, engine, id), "host:docs");
            return !answers.empty() && answers.back() && count("host:docs", false) >= lost;
        }, 60s));
        runtime.block_on(longrun_stop(engine));

        const auto samples = all_samples(runtime, engine, id);
        // The first resolver ignores echoes; the second answers, and its answer is the sample
        // whenever the line is up. Only a round that straddles the start or the end of the outage
        // may see the docs host answer while the resolver's echo was cut.
        std::map<std::int64_t, std::map<std::string, bool>> rounds;
        for (const auto& row : samples) {
            rounds[row[1].get<std::int64_t>()][row[2].get<std::string>()] = !row[3].is_null();
        }
        int docs_answered = 0;
        int internet_lost_meanwhile = 0;
        for (const auto& [ts, answered] : rounds) {
            if (answered.contains("host:docs") && answered.at("host:docs")) {
                ++docs_answered;
                internet_lost_meanwhile += answered.contains("internet") && answered.at("internet") ? 0 : 1;
            }
        }
        EXPECT_GE(docs_answered, 3);
        EXPECT_LE(internet_lost_meanwhile, 2) << "of " << docs_answered << " rounds the line was up";
        for (const std::string_view key : {"host:docs"}) {
            // Answered, then lost through the outage, then answered again: one outage, no gaps.
            const auto answers = answers_of(samples, key);
            const auto first_loss = std::find(answers.begin(), answers.end(), false);
            ASSERT_NE(first_loss, answers.end()) << key;
            EXPECT_NE(first_loss, answers.begin()) << key;
            const auto recovered = std::find(first_loss, answers.end(), true);
            ASSERT_NE(recovered, answers.end()) << key;
            EXPECT_EQ(std::find(recovered, answers.end(), false), answers.end()) << key << ": a loss after recovery";
        }
        const auto router = answers_of(samples, "router");
        ASSERT_FALSE(router.empty());
        EXPECT_EQ(std::count(router.begin(), router.end(), false), 0)
            << "a router that drops echoes still answers its TCP connects";

        const auto sessions = runtime.block_on(longrun_sessions(engine));
        ASSERT_TRUE(sessions);
        EXPECT_EQ((*sessions)[0]["sampleCount"], samples.size());
        EXPECT_EQ((*sessions)[0]["meta"], (Json{{"appVersion", "lab"}}));
        EXPECT_TRUE((*sessions)[0]["endedAtMs"].is_number());
    });
}

TEST_F(LongrunLabTest, QuitKeepsEverySampleAndTheNextStartClosesTheSessionAtTheLastOne)
{
    // The database file as a process leaves it when it ends right after its exit flush: copied
    // at that moment, before the test is stopped here for a clean teardown.
    test::TempDir after_quit;
    std::int64_t id = 0;
    lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 8});
        const auto engine = make_engine(runtime);
        id = start(runtime, engine, 3'600);
        // Three rounds or more of the three targets waiting to be written. The first write is due
        // after 10 s; a busy machine that takes longer over three rounds writes some first, and
        // the pending ones grow again.
        EXPECT_TRUE(test::eventually(
            [&] { return engine->longrun.with([](auto& test) { return test->pending.size(); }) >= 9U; }, 60s));
        flush_running_longrun(*engine);
        {
            auto guard = engine->history_db->lock();
            ASSERT_TRUE(guard);
            std::filesystem::copy_file(folder.path() / storage::kHistoryFileName,
                after_quit.path() / storage::kHistoryFileName);
        }
        runtime.block_on(longrun_stop(engine));
    });

    auto connection = storage::open_database(after_quit.path(), storage::kHistoryFileName, storage::kHistorySchema);
    ASSERT_TRUE(connection);
    storage::LockedDatabase db(std::move(*connection), storage::kHistoryDbPoisoned);
    const auto query = [&](const std::string& sql) {
        auto guard = db.lock();
        auto statement = (*guard)->prepare(sql);
        EXPECT_TRUE(statement && statement->step().value_or(false)) << sql;
        return std::pair(statement->column_is_null(0), statement->column_int64(0));
    };
    EXPECT_TRUE(query("SELECT ended_at_ms FROM longrun_sessions").first) << "still open after the quit";
    const auto rounds = query("SELECT COUNT(DISTINCT ts_ms) FROM longrun_samples").second;
    EXPECT_GE(rounds, 3);
    EXPECT_EQ(query("SELECT COUNT(*) FROM longrun_samples").second, 3 * rounds) << "every round of every target is kept";

    // The next start-up closes it at its last sample.
    EXPECT_EQ(close_open_longrun_sessions(db).value_or(-1), 1);
    const auto last = query("SELECT MAX(ts_ms) FROM longrun_samples").second;
    EXPECT_EQ(query("SELECT ended_at_ms FROM longrun_sessions WHERE id = " + std::to_string(id)).second, last);
}

} // namespace
} // namespace vessa::longrun
