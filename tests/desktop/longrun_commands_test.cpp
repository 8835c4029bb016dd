// The long-run commands through the command table, with a real history database and the real
// echo clients; targets are loopback addresses inside the test's network namespace.
#include "core/longrun/longrun_commands.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "core/longrun/running_test.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/history_engine.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;
using test::make_call;

class LongrunCommandsTest : public ::testing::Test {
protected:
    LongrunCommandsTest() { managed_.engine = test::engine_with_history_db(folder_.path(), runtime_.executor()); }

    ~LongrunCommandsTest() override { runtime_.block_on(longrun::stop_longrun(managed_.engine)); }

    std::shared_ptr<test::TestCall> dispatch(std::string name, Json arguments, std::chrono::seconds limit = 30s)
    {
        auto call = make_call(std::move(name), std::move(arguments));
        EXPECT_TRUE(dispatch_command(app_, call->call, managed_, command_table(), runtime_.executor()));
        EXPECT_TRUE(call->reply->wait(limit));
        return call;
    }

    Json answer(std::string name, Json arguments = Json::object())
    {
        const auto call = dispatch(name, std::move(arguments));
        EXPECT_FALSE(call->reply->rejected()) << name << ": " << call->reply->value().dump();
        return call->reply->value();
    }

    Json start(Json config) { return dispatch("longrun_start", Json{{"config", config.dump()}})->reply->value(); }

    Json sessions() { return answer("longrun_sessions"); }
    Json samples(std::int64_t session, std::int64_t after = 0, std::uint32_t limit = 20'000)
    {
        return answer("longrun_samples", Json{{"sessionId", session}, {"afterId", after}, {"limit", limit}});
    }

    Runtime runtime_;
    test::TempDir folder_;
    test::TestApp app_;
    ManagedState managed_;
};

Json loopback_config(std::uint64_t interval_ms, std::uint64_t duration_s)
{
    return Json{{"targets", Json::array({Json{{"key", "host:lo"}, {"label", "Loopback"}, {"host", " 127.0.0.1\t"}}})},
        {"interval_ms", interval_ms}, {"duration_s", duration_s}};
}

TEST_F(LongrunCommandsTest, RefusedStartsWriteNoSession)
{
    const auto seven = Json::array({Json{{"key", "internet"}}, Json{{"key", "internet"}}, Json{{"key", "internet"}},
        Json{{"key", "internet"}}, Json{{"key", "internet"}}, Json{{"key", "internet"}}, Json{{"key", "internet"}}});
    const struct {
        std::string config;
        std::string error;
    } cases[] = {
        {"not json", R"("code":"internal","detail":"long-run config: )"},
        {R"({"targets":[{"key":"internet"}]})", R"("detail":"long-run config: missing field `interval_ms`)"},
        {R"({"targets":[{"label":"x"}],"interval_ms":1000})", R"("detail":"long-run config: `targets`)"},
        {R"({"targets":[],"interval_ms":1000})", R"({"code":"internal","detail":"long-run: no targets"})"},
        {Json{{"targets", seven}, {"interval_ms", 1000}}.dump(), R"({"code":"internal","detail":"long-run: no targets"})"},
        {R"({"targets":[{"key":"Host","host":"127.0.0.1"}],"interval_ms":1000})", R"({"code":"unknown_target","id":"Host"})"},
        {R"({"targets":[{"key":"HOST"}],"interval_ms":1000})", R"({"code":"unknown_target","id":"HOST"})"},
        {R"({"targets":[{"key":"host:x","host":"  no-such-host.invalid "}],"interval_ms":1000})",
            R"({"code":"cannot_resolve","host":"no-such-host.invalid"})"},
    };
    for (const auto& c : cases) {
        const auto call = dispatch("longrun_start", Json{{"config", c.config}});
        EXPECT_TRUE(call->reply->rejected()) << c.config;
        EXPECT_NE(call->reply->value().dump().find(c.error), std::string::npos)
            << c.config << " gave " << call->reply->value().dump();
    }
    EXPECT_EQ(dispatch("longrun_start", Json{{"config", 5}})->reply->rejected(), true) << "config must be text";
    EXPECT_EQ(sessions(), Json::array());
}

TEST_F(LongrunCommandsTest, StartRecordsClampedValuesSamplesAndStops)
{
    const auto started = start(loopback_config(500, 10'000'000));
    ASSERT_TRUE(started.contains("session_id")) << started.dump();
    const std::int64_t id = started["session_id"];
    EXPECT_EQ(started["targets"].dump(), R"([{"host":"127.0.0.1","ip":"127.0.0.1","key":"host:lo","label":"Loopback"}])");
    EXPECT_EQ(answer("longrun_running"), id);

    const auto again = dispatch("longrun_start", Json{{"config", loopback_config(1000, 0).dump()}});
    EXPECT_TRUE(again->reply->rejected());
    EXPECT_EQ(again->reply->value().dump(), R"({"code":"internal","detail":"a long-run test is already running"})");

    // The first round runs at once; samples are readable before the 10 s write because the read
    // writes what is buffered first.
    ASSERT_TRUE(test::eventually([&] { return samples(id).size() >= 2; }));
    const auto rows = samples(id);
    EXPECT_EQ(rows[0][2], "host:lo");
    EXPECT_TRUE(rows[0][3].is_number()) << rows.dump();
    EXPECT_LE(rows[0][1].get<std::int64_t>(), rows[1][1].get<std::int64_t>());

    const auto listed = sessions();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0]["intervalMs"], 1'000);
    EXPECT_EQ(listed[0]["durationS"], 604'800);
    EXPECT_EQ(listed[0]["meta"], nullptr);
    EXPECT_EQ(listed[0]["running"], true);
    EXPECT_EQ(listed[0]["endedAtMs"], nullptr);

    // Two stops at once both answer after the test has ended and its row is closed.
    auto first = make_call("longrun_stop", Json::object());
    auto second = make_call("longrun_stop", Json::object());
    ASSERT_TRUE(dispatch_command(app_, first->call, managed_, command_table(), runtime_.executor()));
    ASSERT_TRUE(dispatch_command(app_, second->call, managed_, command_table(), runtime_.executor()));
    ASSERT_TRUE(first->reply->wait(30s));
    ASSERT_TRUE(second->reply->wait(30s));
    EXPECT_EQ(first->reply->value(), nullptr);
    EXPECT_EQ(second->reply->value(), nullptr);
    EXPECT_EQ(answer("longrun_running"), nullptr);
    const auto ended = sessions();
    EXPECT_EQ(ended[0]["running"], false);
    EXPECT_TRUE(ended[0]["endedAtMs"].is_number());
    EXPECT_EQ(ended[0]["sampleCount"], samples(id).size());

    EXPECT_EQ(answer("longrun_stop"), nullptr) << "nothing running answers at once";
}

TEST_F(LongrunCommandsTest, ATestEndsByItsDurationAndANewOneStartsWithoutAStop)
{
    const std::int64_t first = start(loopback_config(1'000, 1))["session_id"];
    ASSERT_TRUE(test::eventually([&] { return answer("longrun_running").is_null(); }));
    const auto listed = sessions();
    EXPECT_TRUE(listed[0]["endedAtMs"].is_number());
    EXPECT_GE(listed[0]["sampleCount"].get<int>(), 1);

    const auto second = start(loopback_config(1'000, 0));
    ASSERT_TRUE(second.contains("session_id")) << second.dump();
    EXPECT_GT(second["session_id"].get<std::int64_t>(), first);
}

TEST_F(LongrunCommandsTest, DeletingTheRunningSessionStopsItFirst)
{
    const std::int64_t id = start(loopback_config(1'000, 0))["session_id"];
    ASSERT_TRUE(test::eventually([&] { return !samples(id).empty(); }));
    EXPECT_EQ(answer("longrun_delete", Json{{"sessionId", id}}), nullptr);
    EXPECT_EQ(answer("longrun_running"), nullptr);
    EXPECT_EQ(sessions(), Json::array());
    EXPECT_EQ(samples(id), Json::array());
    EXPECT_EQ(answer("longrun_delete", Json{{"sessionId", 77}}), nullptr) << "an unknown id answers null";
}

TEST_F(LongrunCommandsTest, SummaryAndSamplesCommandsCheckTheirArguments)
{
    const std::int64_t id = start(loopback_config(1'000, 1))["session_id"];
    EXPECT_EQ(answer("longrun_set_summary", Json{{"sessionId", id}, {"summary", Json{{"worstLossPct", 0.0}}}}), nullptr);
    EXPECT_EQ(sessions()[0]["summary"], Json::parse(R"({"worstLossPct":0.0})"));
    const auto huge = dispatch("longrun_set_summary", Json{{"sessionId", id}, {"summary", std::string(2 << 20, 'x')}});
    EXPECT_TRUE(huge->reply->rejected());
    EXPECT_TRUE(dispatch("longrun_samples", Json{{"sessionId", id}, {"afterId", 0}})->reply->rejected())
        << "limit is required";
    EXPECT_TRUE(dispatch("longrun_samples", Json{{"sessionId", id}, {"afterId", 0}, {"limit", -1}})->reply->rejected());
}

} // namespace
} // namespace vessa::desktop
