#include "core/toolruns/tool_history.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "tests/support/history_engine.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa {
namespace {

using json::Json;

class ToolHistoryTest : public ::testing::Test {
protected:
    ToolHistoryTest() : engine_(test::engine_with_history_db(folder_.path())) {}

    // One row as the table holds it; `resolved` and `summary` go in as given (NULL for none).
    void insert(std::string_view tool, std::string_view host, std::optional<std::string_view> resolved,
        std::int64_t started, std::int64_t finished, std::int64_t cancelled, std::string_view summary)
    {
        auto db = engine_->history_db->lock();
        ASSERT_TRUE(db);
        auto insert = (*db)->prepare(
            "INSERT INTO tool_runs (tool, host, resolved_ip, started_at_ms, finished_at_ms, cancelled, summary) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        ASSERT_TRUE(insert) << insert.error();
        insert->bind(1, tool).bind(2, host);
        if (resolved) {
            insert->bind(3, *resolved);
        } else {
            insert->bind_null(3);
        }
        insert->bind(4, started).bind(5, finished).bind(6, cancelled).bind(7, summary);
        ASSERT_TRUE(insert->run());
    }

    void execute(const std::string& sql)
    {
        auto db = engine_->history_db->lock();
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->execute_script(sql));
    }

    Json history(std::optional<std::string> tool, std::optional<std::uint32_t> limit)
    {
        auto answer = get_tool_history(engine_, std::move(tool), limit);
        EXPECT_TRUE(answer) << answer.error();
        return answer.value_or(Json());
    }

    std::vector<std::int64_t> ids(const Json& list)
    {
        std::vector<std::int64_t> found;
        for (const auto& entry : list) {
            found.push_back(entry["id"].get<std::int64_t>());
        }
        return found;
    }

    std::expected<std::string, std::string> csv() { return runtime_.block_on(history_csv(engine_)); }

    test::TempDir folder_;
    Runtime runtime_{RuntimeOptions{.io_threads = 2, .blocking_threads = 2}};
    std::shared_ptr<state::EngineState> engine_;
};

TEST_F(ToolHistoryTest, ListsNewestFirstByToolAndLimit)
{
    for (int i = 0; i < 60; ++i) {
        insert(i % 2 == 0 ? "ping" : "traceroute", "h", "192.0.2.1", i, i + 1, 0, "{}");
    }
    const auto all = history(std::nullopt, std::nullopt);
    ASSERT_EQ(all.size(), 50U) << "50 rows when no limit is given";
    EXPECT_EQ(ids(all).front(), 60);
    EXPECT_EQ(ids(all).back(), 11);

    EXPECT_EQ(ids(history("ping", 5)), (std::vector<std::int64_t>{59, 57, 55, 53, 51}));
    EXPECT_TRUE(history("ping", 0).empty());
    EXPECT_TRUE(history("Ping", std::nullopt).empty()) << "tool names compare exactly";
    EXPECT_EQ(history("traceroute", 1000).size(), 30U) << "no upper bound on the limit";
}

TEST_F(ToolHistoryTest, EntryKeepsItsShapeWithNullsAndBadSummaries)
{
    insert("ping", "example.com", std::nullopt, 1'000, 2'000, 1, "plain words");
    insert("dnsLookup", "example.org", "192.0.2.7", 3'000, 4'000, 0, R"({"b":1,"a":[2]})");
    const auto list = history(std::nullopt, std::nullopt);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[1].dump(),
        R"({"id":1,"tool":"ping","host":"example.com","resolvedIp":null,"startedAtMs":1000,"finishedAtMs":2000,"cancelled":true,"summary":null})");
    EXPECT_EQ(list[0]["resolvedIp"], "192.0.2.7");
    EXPECT_EQ(list[0]["cancelled"], false);
    EXPECT_EQ(list[0]["summary"], Json::parse(R"({"b":1,"a":[2]})"));
}

TEST_F(ToolHistoryTest, AColumnOfAnotherTypeFailsTheRead)
{
    insert("ping", "h", std::nullopt, 1, 2, 0, "{}");
    execute("UPDATE tool_runs SET started_at_ms = 'yesterday'");
    EXPECT_FALSE(get_tool_history(engine_, std::nullopt, std::nullopt));
    EXPECT_FALSE(csv());
}

TEST_F(ToolHistoryTest, ClearRemovesOneToolOrEverything)
{
    insert("ping", "a", std::nullopt, 1, 2, 0, "{}");
    insert("traceroute", "b", std::nullopt, 1, 2, 0, "{}");
    insert("ping", "c", std::nullopt, 1, 2, 0, "{}");

    EXPECT_TRUE(clear_tool_history(engine_, "Ping"));
    EXPECT_EQ(history(std::nullopt, std::nullopt).size(), 3U);
    EXPECT_TRUE(clear_tool_history(engine_, "traceroute"));
    EXPECT_EQ(ids(history(std::nullopt, std::nullopt)), (std::vector<std::int64_t>{3, 1}));
    EXPECT_TRUE(clear_tool_history(engine_, std::nullopt));
    EXPECT_TRUE(history(std::nullopt, std::nullopt).empty());
}

TEST_F(ToolHistoryTest, CsvListsOldestFirstWithQuotingTimesAndSortedSummaries)
{
    EXPECT_EQ(csv().value_or(""), "started_at,finished_at,tool,host,resolved_ip,cancelled,summary\n");

    insert("ping", "a,b", std::nullopt, 0, 1'700'000'000'123, 0, R"({"z":1,"a":{"y":2,"b":3}})");
    insert("traceroute", "say \"hi\"", "192.0.2.1", -1, 5, 1, "not json");
    insert("dnsLookup", "=cmd|' /C calc'!A0", "@1", 10, 20, 0, "[]");

    const auto text = csv();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text,
        "started_at,finished_at,tool,host,resolved_ip,cancelled,summary\n"
        "1970-01-01T00:00:00.000Z,2023-11-14T22:13:20.123Z,ping,\"a,b\",,0,\"{\"\"a\"\":{\"\"b\"\":3,\"\"y\"\":2},\"\"z\"\":1}\"\n"
        "1969-12-31T23:59:59.999Z,1970-01-01T00:00:00.005Z,traceroute,\"say \"\"hi\"\"\",192.0.2.1,1,null\n"
        "1970-01-01T00:00:00.010Z,1970-01-01T00:00:00.020Z,dnsLookup,'=cmd|' /C calc'!A0,'@1,0,[]\n");
}

TEST_F(ToolHistoryTest, PoisonedLockAnswersItsText)
{
    try {
        auto db = engine_->history_db->lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(get_tool_history(engine_, std::nullopt, std::nullopt).error(), "history db lock poisoned");
    EXPECT_EQ(clear_tool_history(engine_, std::nullopt).error(), "history db lock poisoned");
    EXPECT_EQ(csv().error(), "history db lock poisoned");
}

} // namespace
} // namespace vessa
