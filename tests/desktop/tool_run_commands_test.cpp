#include "desktop/tool_run_commands.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/ping/probes.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/storage/local_databases.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/support/history_engine.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"
#include "tests/support/tool_run_registry.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;
using test::make_call;

// An engine with a real history database in a temporary folder and the real echo clients; the
// pings go to loopback inside the test's network namespace.
class ToolRunCommandsTest : public ::testing::Test {
protected:
    ToolRunCommandsTest() { managed_.engine = test::engine_with_history_db(folder_.path(), runtime_.executor()); }

    std::shared_ptr<test::TestCall> dispatch(std::string name, Json arguments)
    {
        auto call = make_call(std::move(name), std::move(arguments));
        EXPECT_TRUE(dispatch_command(app_, call->call, managed_, command_table(), runtime_.executor()));
        EXPECT_TRUE(call->reply->wait());
        return call;
    }

    // Waits until an event of this name has been emitted; the events so far.
    std::vector<std::pair<std::string, Json>> wait_for_event(std::string_view name, std::chrono::milliseconds limit = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto events = app_.events();
            for (const auto& [event, payload] : events) {
                if (event == name) {
                    return events;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "no " << name;
        return app_.events();
    }

    bool registry_empty() { return test::tool_run_registry_empties(runtime_, *managed_.engine); }

    struct Row {
        std::string tool, host, resolved_ip;
        std::int64_t cancelled = 0;
        Json summary;
        std::string summary_text;
    };

    std::vector<Row> rows()
    {
        std::vector<Row> found;
        auto guard = managed_.engine->history_db->lock();
        EXPECT_TRUE(guard);
        auto select = (*guard)->prepare("SELECT tool, host, resolved_ip, cancelled, summary, started_at_ms <= finished_at_ms "
                                        "FROM tool_runs ORDER BY id");
        EXPECT_TRUE(select);
        while (select->step().value_or(false)) {
            EXPECT_EQ(select->column_int64(5), 1);
            found.push_back({select->column_text(0), select->column_text(1), select->column_text(2),
                select->column_int64(3), Json::parse(select->column_text(4)), select->column_text(4)});
        }
        return found;
    }

    Runtime runtime_;
    test::TempDir folder_;
    test::TestApp app_;
    ManagedState managed_;
};

TEST_F(ToolRunCommandsTest, PingRunReportsEveryProbeThenStoresItsRowAndFinishes)
{
    const auto start = dispatch("tools_ping_start",
        Json::parse(R"({"host":"127.0.0.1","count":3,"intervalMs":0,"options":{"size":null,"ttl":64}})"));
    ASSERT_FALSE(start->reply->rejected()) << start->reply->value().dump();
    const Json handle = start->reply->value();
    const std::string run_id = handle["runId"];
    EXPECT_EQ(run_id.size(), 16U);
    EXPECT_EQ(run_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(handle["resolvedIp"], "127.0.0.1");

    const auto events = wait_for_event("tools:ping-finished");
    ASSERT_EQ(events.size(), 4U);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto& [name, payload] = events[i];
        EXPECT_EQ(name, "tools:ping-progress");
        EXPECT_EQ(payload["runId"], run_id);
        const Json& probe = payload["probe"];
        EXPECT_EQ(probe["sequence"], i + 1);
        EXPECT_TRUE(probe["latencyMs"].is_number()) << probe.dump();
        EXPECT_EQ(probe["from"], "127.0.0.1");
        EXPECT_EQ(probe["method"], "icmp");
        EXPECT_FALSE(probe.contains("error"));
    }
    EXPECT_EQ(events[3].second, Json::parse(R"({"runId":")" + run_id + R"(","cancelled":false})"));
    EXPECT_TRUE(registry_empty());

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0].tool, "ping");
    EXPECT_EQ(stored[0].host, "127.0.0.1");
    EXPECT_EQ(stored[0].resolved_ip, "127.0.0.1");
    EXPECT_EQ(stored[0].cancelled, 0);
    EXPECT_EQ(stored[0].summary["sent"], 3);
    EXPECT_EQ(stored[0].summary["received"], 3);
    EXPECT_EQ(stored[0].summary["packetLossPct"], 0.0);
    EXPECT_EQ(stored[0].summary["options"], Json::parse(R"({"dontFragment":false,"size":null,"timeoutMs":null,"ttl":64})"));
    EXPECT_EQ(stored[0].summary["probes"].size(), 3U);
    EXPECT_TRUE(stored[0].summary_text.starts_with(R"({"avgMs":)")) << stored[0].summary_text;
}

TEST_F(ToolRunCommandsTest, StopEndsARunningPingDuringItsWait)
{
    // The longest interval there is: a stop that waited it out could end no sooner than that after
    // the start, however fast the rest went.
    const auto started = std::chrono::steady_clock::now();
    const auto start = dispatch("tools_ping_start", Json::parse(R"({"host":"127.0.0.1","count":0,"intervalMs":5000})"));
    ASSERT_FALSE(start->reply->rejected()) << start->reply->value().dump();
    const std::string run_id = start->reply->value()["runId"];
    wait_for_event("tools:ping-progress");

    const auto stop = dispatch("tools_stop", Json{{"runId", run_id}});
    EXPECT_EQ(stop->reply->value(), Json(nullptr));
    const auto events = wait_for_event("tools:ping-finished");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the stop waited for the interval to pass";
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1].second["cancelled"], true);
    EXPECT_TRUE(registry_empty());

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0].cancelled, 1);
    EXPECT_EQ(stored[0].summary["sent"], 1);

    // A stop for a finished or unknown run answers null and changes nothing.
    EXPECT_EQ(dispatch("tools_stop", Json{{"runId", run_id}})->reply->value(), Json(nullptr));
    EXPECT_EQ(dispatch("tools_stop", Json{{"runId", "0000000000000000"}})->reply->value(), Json(nullptr));
    EXPECT_EQ(app_.events().size(), 2U);
}

TEST_F(ToolRunCommandsTest, BadOptionsAreRejectedBeforeAnyRun)
{
    const auto start = dispatch("tools_ping_start",
        Json::parse(R"({"host":"127.0.0.1","count":1,"intervalMs":0,"options":{"dontFragment":1}})"));
    EXPECT_TRUE(start->reply->rejected());
    const auto not_object = dispatch("tools_ping_start",
        Json::parse(R"({"host":"127.0.0.1","count":1,"intervalMs":0,"options":"fast"})"));
    EXPECT_TRUE(not_object->reply->rejected());
    EXPECT_NE(not_object->reply->value().dump().find("struct PingOptions"), std::string::npos)
        << not_object->reply->value().dump();
    // The options are read from an object only, not by position.
    const auto positional = dispatch("tools_ping_start",
        Json::parse(R"({"host":"127.0.0.1","count":1,"intervalMs":0,"options":[56,64,false,1000]})"));
    EXPECT_TRUE(positional->reply->rejected());
    EXPECT_NE(positional->reply->value().dump().find("expected struct PingOptions"), std::string::npos)
        << positional->reply->value().dump();
    EXPECT_TRUE(app_.events().empty());
    EXPECT_TRUE(rows().empty());
}

} // namespace
} // namespace vessa::desktop
