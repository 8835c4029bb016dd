#include "desktop/streams/tool_streams.hpp"

#include <chrono>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/runtime/time_limit.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/streams/stream_commands.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;
using test::make_call;
using test::TestApp;

Runtime& streams_runtime()
{
    static Runtime instance;
    return instance;
}

// A stream kind that exists only here: it numbers its messages until it is asked to stop, then
// says "finished" and removes itself, as every real stream task does.
boost::asio::awaitable<void> ticker_task(std::shared_ptr<platform::Channel> channel, CancelFlag cancel,
    std::shared_ptr<ToolStreams> streams, std::uint64_t id)
{
    for (int tick = 0; !cancel.is_cancelled(); ++tick) {
        send_stream_message(*channel, cancel, Json{{"event", "tick"}, {"n", tick}});
        co_await sleep_for(5ms);
    }
    send_stream_message(*channel, cancel, Json{{"event", "finished"}});
    streams->unregister_stream(id);
}

std::uint64_t start_ticker(std::shared_ptr<ToolStreams> streams, boost::asio::any_io_executor executor,
    std::shared_ptr<platform::Channel> on_event)
{
    const auto stream = streams->register_stream("ticker");
    spawn_detached(executor, ticker_task(std::move(on_event), stream.cancel, streams, stream.id),
        "ticker");
    return stream.id;
}

std::uint64_t start_other(std::shared_ptr<ToolStreams> streams, boost::asio::any_io_executor executor,
    std::shared_ptr<platform::Channel> on_event)
{
    const auto stream = streams->register_stream("other");
    spawn_detached(executor, ticker_task(std::move(on_event), stream.cancel, streams, stream.id),
        "other");
    return stream.id;
}

constexpr Command kStreamCommands[] = {
    inline_command<&start_ticker, "onEvent">("ticker_start"),
    inline_command<&start_other, "onEvent">("other_start"),
};

class ToolStreamsTest : public ::testing::Test {
protected:
    std::shared_ptr<test::TestCall> call(std::string name, Json arguments, std::span<const Command> table)
    {
        auto made = make_call(std::move(name), std::move(arguments));
        EXPECT_TRUE(dispatch_command(app_, made->call, managed_, table, streams_runtime().executor()));
        EXPECT_TRUE(made->reply->wait());
        return made;
    }
    std::shared_ptr<test::TestCall> start(std::string name, std::uint64_t channel)
    {
        return call(std::move(name), Json{{"onEvent", "__CHANNEL__:" + std::to_string(channel)}}, kStreamCommands);
    }
    std::shared_ptr<test::TestCall> stop(Json id) { return call("tool_stream_stop", Json{{"id", id}}, command_table()); }

    static bool finished(const test::TestCall& made, std::uint64_t channel)
    {
        const auto messages = made.channels.at(channel)->messages();
        return !messages.empty() && messages.back() == Json{{"event", "finished"}};
    }

    TestApp app_;
    std::shared_ptr<ToolStreams> streams_ = std::make_shared<ToolStreams>();
    ManagedState managed_{nullptr, streams_};
};

TEST_F(ToolStreamsTest, NewStreamOfAKindStopsTheOlderOneButNotOtherKinds)
{
    const auto first = start("ticker_start", 7);
    const auto other = start("other_start", 8);
    EXPECT_EQ(first->reply->value(), Json(1));
    EXPECT_EQ(other->reply->value(), Json(2));
    EXPECT_TRUE(test::eventually([&] { return first->channels.at(7)->messages().size() >= 3; }));

    const auto second = start("ticker_start", 9);
    EXPECT_EQ(second->reply->value(), Json(3));
    EXPECT_TRUE(test::eventually([&] { return finished(*first, 7) && !streams_->is_registered(1); }));
    // The other kind runs on untouched; the new one runs too.
    EXPECT_TRUE(streams_->is_registered(2));
    EXPECT_FALSE(streams_->is_stop_requested(2));
    EXPECT_FALSE(streams_->is_stop_requested(3));

    // Messages arrive in the order sent, and nothing follows the closing one.
    const auto messages = first->channels.at(7)->messages();
    for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i], (Json{{"event", "tick"}, {"n", i}}));
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(first->channels.at(7)->messages().size(), messages.size());

    for (const std::uint64_t id : {2, 3}) {
        EXPECT_EQ(stop(id)->reply->value(), Json(nullptr));
    }
    EXPECT_TRUE(test::eventually([&] { return !streams_->is_registered(2) && !streams_->is_registered(3); }));
    EXPECT_TRUE(finished(*other, 8));
    EXPECT_TRUE(finished(*second, 9));
}

TEST_F(ToolStreamsTest, StopAnswersNullForUnknownRepeatedAndFinishedIds)
{
    const auto running = start("ticker_start", 1);
    for (const Json& id : {Json(0), Json(99), Json(1), Json(1)}) {
        const auto stopped = stop(id);
        EXPECT_FALSE(stopped->reply->rejected());
        EXPECT_EQ(stopped->reply->value(), Json(nullptr));
    }
    EXPECT_TRUE(test::eventually([&] { return !streams_->is_registered(1); }));
    EXPECT_EQ(stop(1)->reply->value(), Json(nullptr));
    EXPECT_TRUE(finished(*running, 1));

    const auto negative = stop(-1);
    EXPECT_TRUE(negative->reply->rejected());
}

TEST_F(ToolStreamsTest, BadChannelIssuesNoIdAndLeavesTheRunningStreamAlone)
{
    const auto running = start("ticker_start", 4);
    const auto bad = call("ticker_start", Json{{"onEvent", "not a channel"}}, kStreamCommands);
    EXPECT_TRUE(bad->reply->rejected());
    EXPECT_FALSE(streams_->is_stop_requested(1));
    EXPECT_EQ(start("other_start", 5)->reply->value(), Json(2));
    stop(1);
    stop(2);
    EXPECT_TRUE(test::eventually([&] { return !streams_->is_registered(1) && !streams_->is_registered(2); }));
}

// A channel id that the calling page did not hand over with the call (another page's channel, or
// one it never made) gets an error instead of a stream that reports to nobody.
TEST_F(ToolStreamsTest, AChannelThePageDidNotHandOverIsRefused)
{
    const auto running = start("ticker_start", 4);
    struct Case {
        const char* command;
        std::span<const Command> table;
        Json arguments;
    };
    const Case cases[] = {
        {"ticker_start", kStreamCommands, Json{{"onEvent", "__CHANNEL__:6"}}},
        {"tool_mtu_start", command_table(), Json{{"host", "192.0.2.1"}, {"onEvent", "__CHANNEL__:6"}}},
    };
    for (const auto& c : cases) {
        for (const bool without_lookup : {false, true}) {
            SCOPED_TRACE(c.command);
            auto made = make_call(c.command, c.arguments);
            if (without_lookup) {
                made->call.channel = nullptr;
            } else {
                made->call.channel = [](std::uint64_t) -> std::shared_ptr<platform::Channel> { return nullptr; };
            }
            ASSERT_TRUE(dispatch_command(app_, made->call, managed_, c.table, runtime().executor()));
            ASSERT_TRUE(made->reply->wait());
            EXPECT_TRUE(made->reply->rejected());
            EXPECT_EQ(made->reply->value(),
                Json("unknown channel `__CHANNEL__:6`: the calling page did not hand it over with this call"));
        }
    }
    // No id was issued and the running stream of the kind was not asked to stop.
    EXPECT_FALSE(streams_->is_stop_requested(1));
    EXPECT_EQ(start("other_start", 5)->reply->value(), Json(2));
    stop(1);
    stop(2);
    EXPECT_TRUE(eventually([&] { return !streams_->is_registered(1) && !streams_->is_registered(2); }));
}

TEST_F(ToolStreamsTest, PageThatHasGoneStopsTheStream)
{
    const auto running = start("ticker_start", 3);
    EXPECT_TRUE(test::eventually([&] { return !running->channels.at(3)->messages().empty(); }));
    running->channels.at(3)->close();
    EXPECT_TRUE(test::eventually([&] { return !streams_->is_registered(1); }));
}

TEST(ToolStreamsRegistryTest, IdsCountFromOneAcrossKindsAndAreNotReused)
{
    ToolStreams streams;
    const auto a = streams.register_stream("mtr");
    const auto b = streams.register_stream("mtu");
    streams.unregister_stream(a.id);
    const auto c = streams.register_stream("mtr");
    EXPECT_EQ(a.id, 1U);
    EXPECT_EQ(b.id, 2U);
    EXPECT_EQ(c.id, 3U);
    EXPECT_FALSE(a.cancel.is_cancelled()); // removed before the new one started
    const auto d = streams.register_stream("mtr");
    EXPECT_TRUE(c.cancel.is_cancelled());
    EXPECT_TRUE(streams.is_registered(c.id)); // stays until its task removes it
    EXPECT_FALSE(d.cancel.is_cancelled());
    EXPECT_FALSE(b.cancel.is_cancelled());
}

} // namespace
} // namespace vessa::desktop
