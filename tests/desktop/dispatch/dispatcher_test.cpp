#include "desktop/dispatch/dispatcher.hpp"

#include <atomic>
#include <stdexcept>

#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "core/common/error.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::make_call;
using test::TestApp;

// Bodies of test-only rows, shaped like the real commands whose argument kinds they borrow.
std::atomic<int> g_kills{0};
std::atomic<std::uint32_t> g_last_pid{0};
std::atomic<int> g_streams_started{0};

std::expected<void, std::string> kill_like(std::uint32_t pid)
{
    ++g_kills;
    g_last_pid = pid;
    return {};
}

Json tool_history_like(std::optional<std::string> tool, std::optional<std::uint32_t> limit)
{
    Json echo = Json::object();
    echo["tool"] = tool ? Json(*tool) : Json(nullptr);
    echo["limit"] = limit ? Json(*limit) : Json(nullptr);
    return echo;
}

Result<Json> ping_start_like(std::string host, std::uint32_t count, std::uint64_t interval_ms, std::optional<Json> options)
{
    if (host == "nowhere.invalid") {
        return std::unexpected(VessaError::cannot_resolve(host));
    }
    Json handle = Json::object();
    handle["host"] = host;
    handle["count"] = count;
    handle["intervalMs"] = interval_ms;
    handle["options"] = options ? *options : Json(nullptr);
    return handle;
}

std::expected<std::string, std::string> text_failure(std::string input)
{
    if (input == "bad") {
        return std::unexpected(std::string("bad_split"));
    }
    return input + "!";
}

std::uint64_t stream_start_like(std::string host, std::shared_ptr<platform::Channel> on_event)
{
    ++g_streams_started;
    Json started = Json::object();
    started["event"] = "started";
    started["host"] = host;
    on_event->send(started);
    return 7;
}

boost::asio::awaitable<std::optional<std::int64_t>> coroutine_body(std::int64_t session_id)
{
    co_await boost::asio::this_coro::executor;
    if (session_id < 0) {
        co_return std::nullopt;
    }
    co_return session_id;
}

Json summary_like(std::int64_t session_id, Json summary)
{
    Json out = Json::object();
    out["sessionId"] = session_id;
    out["summary"] = std::move(summary);
    return out;
}

Result<Json> throwing_body()
{
    throw std::runtime_error("disk on fire");
}

void nothing(platform::App&) {}

constexpr Command kTestTable[] = {
    task_command<&kill_like, "pid">("kill_process"),
    inline_command<&kill_like, "pid">("kill_process_inline"),
    task_command<&tool_history_like, "tool", "limit">("get_tool_history"),
    task_command<&ping_start_like, "host", "count", "intervalMs", "options">("tools_ping_start"),
    inline_command<&text_failure, "input">("tool_subnet_calc"),
    inline_command<&stream_start_like, "host", "onEvent">("tool_mtr_start"),
    task_command<&coroutine_body, "sessionId">("longrun_running_later"),
    task_command<&summary_like, "sessionId", "summary">("longrun_set_summary"),
    task_command<&throwing_body>("get_app_status"),
    inline_command<&nothing>("show_main_window"),
};

class DispatcherTest : public ::testing::Test {
protected:
    // Dispatches a call and waits for its reply; returns the call for inspection.
    std::shared_ptr<test::TestCall> call(std::string name, std::optional<Json> arguments,
        std::string window = "main")
    {
        auto test_call = make_call(std::move(name), std::move(arguments), std::move(window));
        handled_ = dispatch_command(app_, test_call->call, managed_, kTestTable, runtime_.executor());
        if (handled_) {
            EXPECT_TRUE(test_call->reply->wait());
        }
        return test_call;
    }

    static Json object(std::string_view text) { return Json::parse(text); }

    Runtime runtime_;
    TestApp app_;
    ManagedState managed_;
    bool handled_ = false;
};

TEST_F(DispatcherTest, NamesMatchByteForByteOnly)
{
    for (const char* name : {"kill_process ", "Kill_Process", "KILL_PROCESS", "kill_proces", "kill_process\n", ""}) {
        SCOPED_TRACE(name);
        const auto result = call(name, object(R"({"pid":1})"));
        EXPECT_FALSE(handled_);
        EXPECT_FALSE(result->reply->answered());
    }
    EXPECT_EQ(g_kills.load(), 0);
}

TEST_F(DispatcherTest, UnsignedIntegerArgumentsRefuseWhatDoesNotFit)
{
    struct Case {
        const char* arguments;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"pid":-1})", "invalid args `pid` for command `{name}`: invalid value: integer `-1`, expected a 32-bit unsigned integer"},
        {R"({"pid":4294967296})", "invalid args `pid` for command `{name}`: invalid value: integer `4294967296`, expected a 32-bit unsigned integer"},
        {R"({"pid":"12"})", "invalid args `pid` for command `{name}`: invalid type: string \"12\", expected a 32-bit unsigned integer"},
        {R"({"pid":5.5})", "invalid args `pid` for command `{name}`: invalid type: floating point `5.5`, expected a 32-bit unsigned integer"},
        {R"({"pid":null})", "invalid args `pid` for command `{name}`: invalid type: null, expected a 32-bit unsigned integer"},
        {R"({})", "invalid args `pid` for command `{name}`: command {name} missing required key pid"},
        {R"([4])", "invalid args `pid` for command `{name}`: command {name} missing required key pid"},
        {R"("pid")", "invalid args `pid` for command `{name}`: command {name} missing required key pid"},
    };
    for (const char* name : {"kill_process", "kill_process_inline"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.arguments);
            const auto result = call(name, object(c.arguments));
            ASSERT_TRUE(handled_);
            EXPECT_TRUE(result->reply->rejected());
            std::string expected = c.reply;
            for (auto at = expected.find("{name}"); at != std::string::npos; at = expected.find("{name}")) {
                expected.replace(at, 6, name);
            }
            EXPECT_EQ(result->reply->value(), Json(expected));
        }
    }
    EXPECT_EQ(g_kills.load(), 0);

    const auto largest = call("kill_process", object(R"({"pid":4294967295})"));
    EXPECT_FALSE(largest->reply->rejected());
    EXPECT_EQ(largest->reply->value(), Json(nullptr));
    EXPECT_EQ(g_last_pid.load(), 4294967295U);
    g_kills = 0;
}

TEST_F(DispatcherTest, RawBytesPayloadNamesTheFirstKey)
{
    const auto result = call("tools_ping_start", std::nullopt);
    EXPECT_EQ(result->reply->value(),
        Json("invalid args `host` for command `tools_ping_start`: command tools_ping_start expected a value for key "
             "host but the IPC call used a bytes payload"));
    // A command without keyed arguments never looks at the body.
    const auto plain = call("show_main_window", std::nullopt);
    EXPECT_FALSE(plain->reply->rejected());
}

TEST_F(DispatcherTest, FirstFailingArgumentInTableOrderIsReported)
{
    const auto no_host = call("tools_ping_start", object(R"({"count":"x","intervalMs":-3})"));
    EXPECT_EQ(no_host->reply->value(),
        Json("invalid args `host` for command `tools_ping_start`: command tools_ping_start missing required key host"));

    const auto bad_interval = call("tools_ping_start", object(R"({"host":"a","count":4,"intervalMs":-3,"options":7})"));
    EXPECT_EQ(bad_interval->reply->value(),
        Json("invalid args `intervalMs` for command `tools_ping_start`: invalid value: integer `-3`, expected a 64-bit "
             "unsigned integer"));
}

TEST_F(DispatcherTest, ExtraMembersAreIgnored)
{
    const auto plain = call("tools_ping_start", object(R"({"host":"a","count":4,"intervalMs":1000})"));
    const auto extra = call("tools_ping_start",
        object(R"({"extra":[1,2],"host":"a","count":4,"intervalMs":1000,"Host":5,"options ":"x"})"));
    EXPECT_FALSE(extra->reply->rejected());
    EXPECT_EQ(plain->reply->value(), extra->reply->value());
    EXPECT_EQ(extra->reply->value()["options"], Json(nullptr));
}

TEST_F(DispatcherTest, OptionalArgumentsTakeMissingAndNullAsNone)
{
    EXPECT_EQ(call("get_tool_history", object("{}"))->reply->value(), object(R"({"tool":null,"limit":null})"));
    EXPECT_EQ(call("get_tool_history", object(R"({"tool":null,"limit":null})"))->reply->value(),
        object(R"({"tool":null,"limit":null})"));
    EXPECT_EQ(call("get_tool_history", object(R"({"tool":"ping","limit":5})"))->reply->value(),
        object(R"({"tool":"ping","limit":5})"));
    const auto fraction = call("get_tool_history", object(R"({"limit":5.5})"));
    EXPECT_TRUE(fraction->reply->rejected());
    EXPECT_EQ(fraction->reply->value(),
        Json("invalid args `limit` for command `get_tool_history`: invalid type: floating point `5.5`, expected a "
             "32-bit unsigned integer"));
}

TEST_F(DispatcherTest, AnyJsonValueIsPassedWholeButMustBePresent)
{
    EXPECT_EQ(call("longrun_set_summary", object(R"({"sessionId":-9,"summary":{"b":[1,null],"a":"x"}})"))->reply->value(),
        object(R"({"sessionId":-9,"summary":{"b":[1,null],"a":"x"}})"));
    EXPECT_EQ(call("longrun_set_summary", object(R"({"sessionId":1,"summary":null})"))->reply->value()["summary"],
        Json(nullptr));
    EXPECT_EQ(call("longrun_set_summary", object(R"({"sessionId":1})"))->reply->value(),
        Json("invalid args `summary` for command `longrun_set_summary`: command longrun_set_summary missing required "
             "key summary"));
    EXPECT_EQ(call("longrun_set_summary", object(R"({"sessionId":9223372036854775808,"summary":1})"))->reply->value(),
        Json("invalid args `sessionId` for command `longrun_set_summary`: invalid value: integer "
             "`9223372036854775808`, expected a 64-bit signed integer"));
}

TEST_F(DispatcherTest, FailuresUseTheCommandsOwnErrorForm)
{
    const auto vessa_error = call("tools_ping_start", object(R"({"host":"nowhere.invalid","count":1,"intervalMs":100})"));
    EXPECT_TRUE(vessa_error->reply->rejected());
    EXPECT_EQ(vessa_error->reply->value(), object(R"({"code":"cannot_resolve","host":"nowhere.invalid"})"));

    const auto text = call("tool_subnet_calc", object(R"({"input":"bad"})"));
    EXPECT_TRUE(text->reply->rejected());
    EXPECT_EQ(text->reply->value(), Json("bad_split"));

    const auto fine = call("tool_subnet_calc", object(R"({"input":"10.0.0.0/8"})"));
    EXPECT_FALSE(fine->reply->rejected());
    EXPECT_EQ(fine->reply->value(), Json("10.0.0.0/8!"));
}

TEST_F(DispatcherTest, AsyncCommandsAnswerFromTheirTask)
{
    // The argument error of a task command is decoded in the task and arrives as its rejected
    // reply, like any other reply.
    auto bad = make_call("kill_process", object(R"({"pid":"12"})"));
    ASSERT_TRUE(dispatch_command(app_, bad->call, managed_, kTestTable, runtime_.executor()));
    ASSERT_TRUE(bad->reply->wait());
    EXPECT_TRUE(bad->reply->rejected());
    EXPECT_EQ(bad->reply->answer_count(), 1);

    EXPECT_EQ(call("longrun_running_later", object(R"({"sessionId":42})"))->reply->value(), Json(42));
    EXPECT_EQ(call("longrun_running_later", object(R"({"sessionId":-1})"))->reply->value(), Json(nullptr));
}

TEST_F(DispatcherTest, InlineCommandsAnswerBeforeTheDispatcherReturns)
{
    auto test_call = make_call("tool_subnet_calc", object(R"({"input":"x"})"));
    ASSERT_TRUE(dispatch_command(app_, test_call->call, managed_, kTestTable, runtime_.executor()));
    EXPECT_TRUE(test_call->reply->answered());
    EXPECT_EQ(test_call->reply->answer_count(), 1);
}

TEST_F(DispatcherTest, AnEscapedExceptionStillAnswersOnce)
{
    const auto result = call("get_app_status", object("{}"));
    EXPECT_TRUE(result->reply->rejected());
    EXPECT_EQ(result->reply->value(), object(R"({"code":"internal","detail":"disk on fire"})"));
    EXPECT_EQ(result->reply->answer_count(), 1);
}

TEST_F(DispatcherTest, ChannelArgumentsNeedTheChannelForm)
{
    g_streams_started = 0;
    for (const char* value : {"abc", "__CHANNEL__:", "__CHANNEL__:12x", "__CHANNEL__:-1", "__channel__:5", " __CHANNEL__:5",
             "__CHANNEL__:99999999999999999999"}) {
        SCOPED_TRACE(value);
        Json arguments = Json::object();
        arguments["host"] = "example.com";
        arguments["onEvent"] = value;
        const auto result = call("tool_mtr_start", arguments);
        EXPECT_EQ(result->reply->value(),
            Json("invalid channel value `" + std::string(value) + "`, expected a string in the `__CHANNEL__:ID` format"));
    }
    const auto number = call("tool_mtr_start", object(R"({"host":"h","onEvent":5})"));
    EXPECT_EQ(number->reply->value(),
        Json("invalid args `onEvent` for command `tool_mtr_start`: invalid type: integer `5`, expected a string"));
    EXPECT_EQ(g_streams_started.load(), 0);

    const auto good = call("tool_mtr_start", object(R"({"host":"h","onEvent":"__CHANNEL__:3"})"));
    EXPECT_EQ(good->reply->value(), Json(7));
    ASSERT_EQ(good->channels.count(3), 1U);
    const auto messages = good->channels.at(3)->messages();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0], object(R"({"event":"started","host":"h"})"));
}

TEST_F(DispatcherTest, FrameworkCommandsAreCheckedAgainstTheCallingWindow)
{
    struct Case {
        const char* command;
        const char* window;
        bool allowed;
    };
    const Case cases[] = {
        {"plugin:process|exit", "main", false},
        {"plugin:process|restart", "widget", true},
        {"plugin:process|restart", "game-server-ping", false},
        {"plugin:window|hide", "game-server-ping", false},
        {"plugin:window|hide", "popover", true},
        {"plugin:window|start_dragging", "widget", true},
        {"plugin:event|listen", "game-server-ping", true},
        {"plugin:event|unlisten", "game-server-ping", true},
        {"plugin:dialog|message", "main", true},
        {"plugin:dialog|message", "overlay", false},
        {"plugin:fs|read_text_file", "main", false},
        {"plugin:event|listen", "settings", false},
        {"plugin:admob|show", "main", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " in " + c.window);
        auto test_call = make_call(c.command, object("{}"), c.window);
        const bool handled = dispatch_command(app_, test_call->call, managed_, kTestTable, runtime_.executor());
        if (c.allowed) {
            // Allowed, and then looked up like any other name; the framework answers it.
            EXPECT_FALSE(handled);
            EXPECT_FALSE(test_call->reply->answered());
        } else {
            EXPECT_TRUE(handled);
            EXPECT_TRUE(test_call->reply->rejected());
            EXPECT_EQ(test_call->reply->value(), Json("Command " + std::string(c.command) + " not allowed by ACL"));
        }
    }
    // The application's own commands are not checked: every window may call them.
    for (const char* window : {"main", "game-server-ping", "popover", "anything"}) {
        EXPECT_FALSE(call("tool_subnet_calc", object(R"({"input":"x"})"), window)->reply->rejected());
    }
}

} // namespace
} // namespace vessa::desktop
