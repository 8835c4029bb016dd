#include <gtest/gtest.h>

#include "core/storage/local_databases.hpp"
#include "core/toolruns/manual_ping.hpp"
#include "core/toolruns/save_tool_run.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa {
namespace {

ManualPingProbe answered(std::uint32_t sequence, double ms)
{
    return {.sequence = sequence, .timestamp_ms = 1, .latency_ms = ms, .method = "icmp"};
}

ManualPingProbe lost(std::uint32_t sequence)
{
    return {.sequence = sequence, .timestamp_ms = 1, .error = "timeout", .method = "icmp"};
}

TEST(PingSummaryTest, StatisticsSkipLostProbes)
{
    const std::vector<ManualPingProbe> probes{answered(1, 10), lost(2), answered(3, 30)};
    const auto summary = ping_summary(probes, {});
    EXPECT_EQ(summary["sent"], 3);
    EXPECT_EQ(summary["received"], 2);
    EXPECT_DOUBLE_EQ(summary["avgMs"].get<double>(), 20);
    EXPECT_DOUBLE_EQ(summary["mdevMs"].get<double>(), 10);
    EXPECT_DOUBLE_EQ(summary["jitterMs"].get<double>(), 20);
    EXPECT_NEAR(summary["packetLossPct"].get<double>(), 100.0 / 3, 1e-9);
    EXPECT_EQ(summary["probes"][1].dump(), R"({"error":"timeout","latencyMs":null,"method":"icmp","sequence":2,"timestampMs":1})");

    const std::vector<ManualPingProbe> one{answered(1, 7)};
    const auto single = ping_summary(one, {});
    EXPECT_EQ(single["minMs"], single["maxMs"]);
    EXPECT_EQ(single["mdevMs"], 0.0);
    EXPECT_TRUE(single["jitterMs"].is_null());

    const std::vector<ManualPingProbe> none{lost(1), lost(2)};
    const auto all_lost = ping_summary(none, {});
    EXPECT_EQ(all_lost["packetLossPct"], 100.0);
    for (const char* key : {"minMs", "avgMs", "maxMs", "mdevMs", "jitterMs"}) {
        EXPECT_TRUE(all_lost[key].is_null()) << key;
    }
}

TEST(PingSummaryTest, EmptyRunAndOptionsAsGiven)
{
    PingOptions options;
    options.ttl = 9;
    const auto summary = ping_summary({}, options);
    EXPECT_EQ(json::compact(summary),
        R"({"avgMs":null,"jitterMs":null,"maxMs":null,"mdevMs":null,"minMs":null,)"
        R"("options":{"dontFragment":false,"size":null,"timeoutMs":null,"ttl":9},)"
        R"("packetLossPct":0.0,"probes":[],"received":0,"sent":0})");
}

TEST(PingSummaryTest, DerivedTotalAndInterval)
{
    EXPECT_EQ(ping_probe_total(0), 100'000U);
    EXPECT_EQ(ping_probe_total(5'000), 1'000U);
    EXPECT_EQ(ping_probe_total(1), 1U);
    EXPECT_EQ(ping_interval(0).count(), 100);
    EXPECT_EQ(ping_interval(60'000).count(), 5'000);
    EXPECT_EQ(ping_interval(250).count(), 250);
}

TEST(SaveToolRunTest, KeepsNewest500RowsOfEachTool)
{
    test::TempDir folder;
    auto connection = storage::open_database(folder.path(), storage::kHistoryFileName, storage::kHistorySchema);
    ASSERT_TRUE(connection) << connection.error();
    storage::LockedDatabase db(std::move(*connection), storage::kHistoryDbPoisoned);
    ASSERT_TRUE(save_tool_run(db, {"traceroute", "h", std::nullopt, 1, 2, true}, json::SortedJson::object()));
    for (int i = 0; i < 501; ++i) {
        ASSERT_TRUE(save_tool_run(db, {"ping", "host" + std::to_string(i), "127.0.0.1", 1, 2, false},
            json::SortedJson{{"b", 1}, {"a", i}}));
    }
    auto guard = db.lock();
    ASSERT_TRUE(guard);
    auto count = (*guard)->prepare("SELECT tool, COUNT(*), MIN(host), MAX(cancelled), MIN(summary) FROM tool_runs "
                                   "GROUP BY tool ORDER BY tool");
    ASSERT_TRUE(count);
    ASSERT_EQ(count->step(), true);
    EXPECT_EQ(count->column_text(0), "ping");
    EXPECT_EQ(count->column_int64(1), 500);
    EXPECT_EQ(count->column_text(2), "host1");  // host0 was the oldest
    EXPECT_EQ(count->column_text(4), R"({"a":1,"b":1})");
    ASSERT_EQ(count->step(), true);
    EXPECT_EQ(count->column_text(0), "traceroute");
    EXPECT_EQ(count->column_int64(1), 1);
    EXPECT_EQ(count->column_int64(3), 1);
}

} // namespace
} // namespace vessa
