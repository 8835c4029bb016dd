// The monitor's commands as the page calls them: through the dispatcher, with their arguments
// read from the call and their answers and refusals as the page receives them.
#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::make_call;

class MonitorCommandsTest : public testing::Test {
protected:
    void SetUp() override { managed.manage(state::make_engine_state({})); }

    std::shared_ptr<test::TestCall> call(std::string name, Json arguments = Json::object())
    {
        auto made = make_call(std::move(name), std::move(arguments));
        EXPECT_TRUE(dispatch_command(app, made->call, managed, command_table(), runtime.executor()));
        EXPECT_TRUE(made->reply->wait());
        EXPECT_EQ(made->reply->answer_count(), 1);
        return made;
    }

    Runtime runtime{{.io_threads = 2, .blocking_threads = 2}};
    test::TestApp app;
    ManagedState managed;
};

TEST_F(MonitorCommandsTest, HistoryAndRangeScore)
{
    runtime.block_on([](state::EngineState& engine) -> boost::asio::awaitable<void> {
        auto histories = co_await engine.histories.lock();
        histories->at("wan").push(state::Sample{now_unix_ms() - 2'000, 20.0});
        histories->at("wan").push(state::Sample{now_unix_ms() - 1'000, std::nullopt});
    }(*managed.engine));

    const auto history = call("get_history", {{"targetId", "wan"}, {"range", "1m"}});
    ASSERT_FALSE(history->reply->rejected());
    ASSERT_EQ(history->reply->value().size(), 2u);
    EXPECT_EQ(history->reply->value()[0]["latencyMs"], 20.0);
    EXPECT_EQ(history->reply->value()[1]["latencyMs"], nullptr);

    const auto score = call("get_range_score", {{"targetId", "wan"}, {"range", "5m"}});
    ASSERT_FALSE(score->reply->rejected());
    EXPECT_EQ(score->reply->value()["state"], "degraded");
    EXPECT_EQ(score->reply->value()["reason"]["kind"], "loss");

    for (const char* command : {"get_history", "get_range_score"}) {
        const auto unknown = call(command, {{"targetId", "WAN"}, {"range", "1h"}});
        ASSERT_TRUE(unknown->reply->rejected());
        EXPECT_EQ(json::compact(unknown->reply->value()), R"({"code":"unknown_target","id":"WAN"})");

        // A range the page does not offer is refused before the command runs.
        for (const Json& range : {Json("2h"), Json("1M"), Json(60)}) {
            const auto refused = call(command, {{"targetId", "wan"}, {"range", range}});
            ASSERT_TRUE(refused->reply->rejected());
            ASSERT_TRUE(refused->reply->value().is_string());
            const auto text = refused->reply->value().get<std::string>();
            EXPECT_NE(text.find("range"), std::string::npos) << text;
            EXPECT_NE(text.find(command), std::string::npos) << text;
        }
    }
}

TEST_F(MonitorCommandsTest, TargetsActiveTargetAndIncidents)
{
    const auto targets = call("get_service_targets");
    ASSERT_EQ(targets->reply->value().size(), 13u);
    EXPECT_EQ(targets->reply->value()[0]["id"], "cloudflare");

    const auto active = call("set_active_target", {{"targetId", "not-a-target"}});
    EXPECT_EQ(active->reply->value(), nullptr);
    EXPECT_EQ(runtime.block_on(managed.engine->active_target.copy()), "not-a-target");

    runtime.block_on([](state::EngineState& engine) -> boost::asio::awaitable<void> {
        auto log = co_await engine.incidents.lock();
        log->entries.push_back(monitor::Incident{1'700'000'000'000, "wan", "=1+1", monitor::IncidentKind::high_latency,
            {monitor::IncidentDetail::Kind::latency_spike, 512.2}});
    }(*managed.engine));
    EXPECT_EQ(json::compact(call("get_incidents")->reply->value()),
        R"([{"timestampMs":1700000000000,"targetId":"wan","targetLabel":"=1+1","kind":"highLatency",)"
        R"("detail":{"kind":"latencySpike","value":512.2}}])");
    EXPECT_EQ(call("incidents_to_csv")->reply->value(),
        "timestamp_ms,target,kind,detail\n1700000000000,'=1+1,HighLatency,\"latency 512ms\"\n");
    EXPECT_EQ(call("clear_incidents")->reply->value(), nullptr);
    EXPECT_EQ(call("get_incidents")->reply->value(), Json::array());
}

} // namespace
} // namespace vessa::desktop
