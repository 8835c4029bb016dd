#include "core/longrun/session_store.hpp"

#include <gtest/gtest.h>

#include "core/longrun/longrun_task.hpp"
#include "core/longrun/open_sessions.hpp"
#include "core/state/engine_state.hpp"
#include "tests/support/history_engine.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::longrun {
namespace {

using json::Json;

class SessionStoreTest : public ::testing::Test {
protected:
    SessionStoreTest() : engine_(test::engine_with_history_db(folder_.path())) {}

    storage::LockedDatabase& db() { return *engine_->history_db; }

    std::int64_t new_session(std::int64_t started = 1'000)
    {
        auto id = insert_session(db(), NewSession{started, 1'000, 60, R"([{"host":"","ip":"","key":"internet","label":"Net"}])", "null"});
        EXPECT_TRUE(id) << id.error();
        return id.value_or(-1);
    }

    void execute(const std::string& sql)
    {
        auto guard = db().lock();
        ASSERT_TRUE(guard);
        ASSERT_TRUE((*guard)->execute_script(sql)) << sql;
    }

    std::int64_t count(const std::string& sql)
    {
        auto guard = db().lock();
        EXPECT_TRUE(guard);
        auto query = (*guard)->prepare(sql);
        EXPECT_TRUE(query);
        EXPECT_TRUE(query->step().value_or(false));
        return query->column_int64(0);
    }

    Json sessions(std::optional<std::int64_t> running = std::nullopt)
    {
        auto list = list_sessions(db(), running);
        EXPECT_TRUE(list) << list.error();
        return list.value_or(Json());
    }

    Json page(std::int64_t session, std::int64_t after, std::uint32_t limit)
    {
        auto rows = sample_page(db(), session, after, limit);
        EXPECT_TRUE(rows) << rows.error();
        return rows.value_or(Json());
    }

    test::TempDir folder_;
    std::shared_ptr<state::EngineState> engine_;
};

std::vector<LongRunSample> samples_for(std::int64_t ts, int count)
{
    std::vector<LongRunSample> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back({"host:" + std::to_string(i), ts, i % 3 == 0 ? std::nullopt : std::optional<double>(i + 0.5)});
    }
    return samples;
}

TEST_F(SessionStoreTest, EmptyStoreListsNothing)
{
    EXPECT_EQ(sessions(), Json::array());
}

TEST_F(SessionStoreTest, SessionRecordHasSortedKeysParsedJsonAndTheStoredCount)
{
    const auto id = new_session(5'000);
    ASSERT_TRUE(write_samples(db(), id, samples_for(6'000, 4)));
    execute("UPDATE longrun_sessions SET meta = '{\"z\":1,\"a\":2}', summary = 'not json'");
    const auto list = sessions(id);
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].dump(),
        R"({"durationS":60,"endedAtMs":null,"id":1,"intervalMs":1000,"meta":{"a":2,"z":1},"running":true,)"
        R"("sampleCount":4,"startedAtMs":5000,"summary":null,"targets":[{"host":"","ip":"","key":"internet","label":"Net"}]})");
    EXPECT_EQ(sessions(std::nullopt)[0]["running"], false);
}

TEST_F(SessionStoreTest, OnlyTheNewest20SessionsAndTheirSamplesStay)
{
    for (int i = 0; i < 21; ++i) {
        const auto id = new_session();
        ASSERT_TRUE(write_samples(db(), id, samples_for(i, 2)));
    }
    const auto list = sessions();
    ASSERT_EQ(list.size(), 20U);
    EXPECT_EQ(list.front()["id"], 21);
    EXPECT_EQ(list.back()["id"], 2);
    // The 21st start pruned session 1 and its samples; session 21's own arrived afterwards.
    EXPECT_EQ(count("SELECT COUNT(*) FROM longrun_samples WHERE session_id = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM longrun_samples"), 40);
}

TEST_F(SessionStoreTest, PagesWalkTheSamplesInIdOrderWithNullForLost)
{
    const auto id = new_session();
    const auto other = new_session();
    ASSERT_TRUE(write_samples(db(), id, samples_for(100, 5)));
    ASSERT_TRUE(write_samples(db(), other, samples_for(200, 2)));
    execute("INSERT INTO longrun_samples (session_id, ts_ms, target, latency_ms) VALUES (1, 300, 'internet', 7)");

    const auto first = page(id, 0, 2);
    EXPECT_EQ(first.dump(), R"([[1,100,"host:0",null],[2,100,"host:1",1.5]])");
    const auto rest = page(id, 2, 20'000);
    ASSERT_EQ(rest.size(), 4U);
    EXPECT_EQ(rest.back().dump(), R"([8,300,"internet",7.0])") << "a stored integer reads as a number";
    EXPECT_EQ(page(id, 8, 10), Json::array());
    EXPECT_EQ(page(id, 0, 0), Json::array());
    for (std::int64_t after = 0, seen = 0; seen < 6; ++seen) {
        const auto one = page(id, after, 1);
        ASSERT_EQ(one.size(), 1U);
        EXPECT_GT(one[0][0].get<std::int64_t>(), after);
        after = one[0][0].get<std::int64_t>();
    }
}

TEST_F(SessionStoreTest, APageNeverHoldsMoreThanTheCap)
{
    const auto id = new_session();
    std::vector<LongRunSample> many(kMaxSamplePage + 10, LongRunSample{"internet", 1, 1.0});
    ASSERT_TRUE(write_samples(db(), id, many));
    EXPECT_EQ(page(id, 0, 4'000'000'000U).size(), kMaxSamplePage);
    EXPECT_EQ(page(id, kMaxSamplePage, 4'000'000'000U).size(), 10U);
}

TEST_F(SessionStoreTest, AFailedBatchWritesNothing)
{
    const auto id = new_session();
    execute("CREATE TRIGGER refuse BEFORE INSERT ON longrun_samples WHEN NEW.target = 'host:2' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(write_samples(db(), id, samples_for(1, 4)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM longrun_samples"), 0);
}

TEST_F(SessionStoreTest, FlushKeepsAFailedBatchAndRetriesItNextTime)
{
    const auto id = new_session();
    RunningTest test(id);
    test.pending.append(samples_for(1, 3));
    execute("CREATE TRIGGER refuse BEFORE INSERT ON longrun_samples BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    flush_longrun_samples(*engine_, test);
    EXPECT_EQ(test.pending.size(), 3U);

    test.pending.append(samples_for(2, 2));
    execute("DROP TRIGGER refuse");
    flush_longrun_samples(*engine_, test);
    EXPECT_EQ(test.pending.size(), 0U);
    const auto rows = page(id, 0, 100);
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows[0][1], 1) << "the retried batch keeps its place before newer samples";
    EXPECT_EQ(rows[3][1], 2);
}

TEST(PendingSamplesTest, StaysWithinItsCapacityDroppingTheOldest)
{
    PendingSamples pending(4);
    pending.append({{"a", 1, 1.0}, {"a", 2, 1.0}, {"a", 3, 1.0}});
    auto batch = pending.take_all();
    pending.append({{"a", 4, 1.0}, {"a", 5, 1.0}});
    pending.put_back(std::move(batch));
    EXPECT_EQ(pending.size(), 4U);
    EXPECT_EQ(pending.dropped(), 1U);
    const auto kept = pending.take_all();
    ASSERT_EQ(kept.size(), 4U);
    EXPECT_EQ(kept.front().ts_ms, 2);
    EXPECT_EQ(kept.back().ts_ms, 5);
}

TEST_F(SessionStoreTest, SummaryIsAnyJsonUpTo1MiB)
{
    const auto id = new_session();
    const struct {
        Json summary;
        std::string_view stored;
    } cases[] = {
        {Json(42), "42"},
        {Json("text"), R"("text")"},
        {Json::parse(R"({"worstLossPct":1.5,"targets":[]})"), R"({"targets":[],"worstLossPct":1.5})"},
        {Json(nullptr), "null"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(set_summary(db(), id, c.summary));
        EXPECT_EQ(sessions()[0]["summary"].dump(), c.stored);
    }
    EXPECT_TRUE(set_summary(db(), 999, Json(1))) << "an unknown id changes nothing";

    const Json just_fits(std::string(kMaxSummaryBytes - 2, 'x'));
    EXPECT_TRUE(set_summary(db(), id, just_fits));
    const Json too_big(std::string(kMaxSummaryBytes - 1, 'x'));
    const auto refused = set_summary(db(), id, too_big);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("larger than"), std::string::npos);
    EXPECT_EQ(sessions()[0]["summary"], just_fits) << "the refused summary did not replace the stored one";
}

TEST_F(SessionStoreTest, DeleteRemovesSessionAndSamplesTogetherOrNeither)
{
    const auto keep = new_session();
    const auto gone = new_session();
    ASSERT_TRUE(write_samples(db(), keep, samples_for(1, 2)));
    ASSERT_TRUE(write_samples(db(), gone, samples_for(1, 3)));

    execute("CREATE TRIGGER refuse BEFORE DELETE ON longrun_sessions BEGIN SELECT RAISE(ABORT, 'locked'); END;");
    EXPECT_FALSE(delete_session(db(), gone));
    EXPECT_EQ(count("SELECT COUNT(*) FROM longrun_samples WHERE session_id = 2"), 3) << "rolled back with the session";

    execute("DROP TRIGGER refuse");
    EXPECT_TRUE(delete_session(db(), gone));
    EXPECT_TRUE(delete_session(db(), 12345));
    EXPECT_EQ(count("SELECT COUNT(*) FROM longrun_samples"), 2);
    EXPECT_EQ(sessions().size(), 1U);
}

TEST_F(SessionStoreTest, OpenSessionsCloseAtTheirLastSampleOrTheirStart)
{
    const auto with_samples = new_session(1'000);
    new_session(2'000);  // no samples
    const auto ended = new_session(3'000);
    ASSERT_TRUE(write_samples(db(), with_samples, samples_for(1'500, 1)));
    ASSERT_TRUE(write_samples(db(), with_samples, samples_for(1'900, 1)));
    ASSERT_TRUE(end_session(db(), ended, 3'500));
    ASSERT_TRUE(end_session(db(), ended, 9'999)) << "an ended session keeps its end";

    EXPECT_EQ(close_open_longrun_sessions(db()).value_or(-1), 2);
    const auto list = sessions();
    EXPECT_EQ(list[2]["endedAtMs"], 1'900);
    EXPECT_EQ(list[1]["endedAtMs"], 2'000);
    EXPECT_EQ(list[0]["endedAtMs"], 3'500);
}

} // namespace
} // namespace vessa::longrun
