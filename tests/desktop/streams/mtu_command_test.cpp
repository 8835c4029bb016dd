// tool_mtu_start through the real dispatcher and command table, and the stream task's life: its
// messages, its end when stopped or when the page has gone, and its removal from the registry.
// Echoes here are stand-ins (no network); the lab test sends real ones.
#include "desktop/streams/mtu_command.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/mtu/mtu_records.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;
using test::make_call;
using test::TestApp;
using test::TestChannel;

Runtime& runtime()
{
    static Runtime instance;
    return instance;
}

// Echoes that wait for the test's leave, so that a search cannot run ahead of the test however the
// machine schedules them. Each wait is bounded, so that a case that never lets go fails instead of
// hanging.
class MtuEchoGate {
public:
    // Lets `count` more echoes through.
    void allow(int count)
    {
        {
            const std::lock_guard lock(mutex_);
            allowed_ += count;
        }
        changed_.notify_all();
    }
    void allow_all() { allow(1'000); }
    // Waits until the next echo may go.
    void pass()
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 60s, [this] { return passed_ < allowed_; });
        ++passed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    int passed_ = 0;
};

bool done(const TestChannel& channel)
{
    const auto messages = channel.messages();
    return !messages.empty() && messages.back()["event"] == "done";
}

class MtuCommandTest : public ::testing::Test {
protected:
    std::shared_ptr<test::TestCall> call(Json arguments)
    {
        auto made = make_call("tool_mtu_start", std::move(arguments));
        EXPECT_TRUE(dispatch_command(app_, made->call, managed_, command_table(), runtime().executor()));
        EXPECT_TRUE(made->reply->wait());
        return made;
    }

    // Echoes on a path of MTU 1000, each answered once `gate` lets it through, counted.
    mtu::MtuProbeIo gated_io(std::shared_ptr<MtuEchoGate> gate)
    {
        return mtu::MtuProbeIo{[this, gate](Ipv4Address, std::uint16_t payload) {
                                   gate->pass();
                                   ++echoes_;
                                   if (payload + 28 > 1000) {
                                       return std::optional(EchoOutcome{.error = EchoError::too_big});
                                   }
                                   return std::optional(EchoOutcome{.rtt_ms = 1.0});
                               },
            [](std::chrono::milliseconds) {}};
    }

    // A stream registered and started as tool_mtu_start does, with stand-in echoes.
    std::uint64_t start_with(std::shared_ptr<TestChannel> channel, mtu::MtuProbeIo io, std::string host = "192.0.2.5")
    {
        const auto stream = streams_->register_stream("mtu");
        spawn_detached(runtime().executor(),
            mtu_task(std::move(host), stream.cancel, std::move(channel), streams_, stream.id, std::move(io)), "mtu");
        return stream.id;
    }

    TestApp app_;
    std::shared_ptr<ToolStreams> streams_ = std::make_shared<ToolStreams>();
    ManagedState managed_{nullptr, streams_};
    std::atomic<int> echoes_{0};
};

TEST_F(MtuCommandTest, HostsThatCannotBeSearchedAnswerTheIdThenOnlyDone)
{
    const std::pair<std::string, mtu::MtuReport> cases[] = {
        {"2001:db8::10", mtu::MtuReport::failed(mtu::MtuError::ipv6_unsupported, "2001:db8::10")},
        {" \t", mtu::MtuReport::failed(mtu::MtuError::cannot_resolve, std::nullopt)},
    };
    std::uint64_t expected_id = 0;
    for (const auto& [host, report] : cases) {
        const auto made = call(Json{{"host", host}, {"onEvent", "__CHANNEL__:12"}});
        EXPECT_EQ(made->reply->value(), Json(++expected_id));
        const auto channel = made->channels.at(12);
        EXPECT_TRUE(test::eventually([&] { return done(*channel) && !streams_->is_registered(expected_id); }));
        EXPECT_EQ(channel->messages(), std::vector<Json>{mtu::mtu_event_json(report)});
    }
}

TEST_F(MtuCommandTest, ArgumentErrorsIssueNoId)
{
    EXPECT_TRUE(call(Json{{"onEvent", "__CHANNEL__:1"}})->reply->rejected());
    EXPECT_TRUE(call(Json{{"host", "192.0.2.1"}, {"onEvent", "channel 1"}})->reply->rejected());
    EXPECT_TRUE(call(Json{{"host", 5}, {"onEvent", "__CHANNEL__:1"}})->reply->rejected());
    const auto made = call(Json{{"host", "2001:db8::1"}, {"onEvent", "__CHANNEL__:1"}});
    EXPECT_EQ(made->reply->value(), Json(1));
    EXPECT_TRUE(test::eventually([&] { return !streams_->is_registered(1); }));
}

// The search holds its next echo until the test lets it go: the stop lands between two echoes,
// and at most the one already let through follows it.
TEST_F(MtuCommandTest, StopEndsTheSearchBeforeItsNextEcho)
{
    auto channel = std::make_shared<TestChannel>();
    auto gate = std::make_shared<MtuEchoGate>();
    const std::uint64_t id = start_with(channel, gated_io(gate));
    gate->allow(2);
    EXPECT_TRUE(test::eventually([&] { return channel->messages().size() >= 3; }));
    const auto stopped = make_call("tool_stream_stop", Json{{"id", id}});
    ASSERT_TRUE(dispatch_command(app_, stopped->call, managed_, command_table(), runtime().executor()));
    EXPECT_EQ(stopped->reply->value(), Json(nullptr));
    gate->allow_all();
    EXPECT_TRUE(test::eventually([&] { return done(*channel) && !streams_->is_registered(id); }));

    const auto messages = channel->messages();
    const Json& report = messages.back();
    EXPECT_EQ(report["cancelled"], true);
    EXPECT_EQ(report["exact"], false);
    EXPECT_EQ(report["error"], nullptr);
    EXPECT_EQ(report["probes"], echoes_.load());
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(echoes_.load()) + 2);
    // The two let through before the stop, and the one waiting at the gate when it came.
    EXPECT_LE(echoes_.load(), 3);
}

TEST_F(MtuCommandTest, PageThatHasGoneStopsTheSearch)
{
    auto channel = std::make_shared<TestChannel>();
    auto gate = std::make_shared<MtuEchoGate>();
    const std::uint64_t id = start_with(channel, gated_io(gate));
    gate->allow(1);
    EXPECT_TRUE(test::eventually([&] { return channel->messages().size() >= 2; }));
    channel->close();
    gate->allow_all();
    EXPECT_TRUE(test::eventually([&] { return !streams_->is_registered(id); }));
    // The echo let through before the close, and the one waiting at the gate, whose message the
    // closed page refused; never the rest.
    EXPECT_LE(echoes_.load(), 2);
}

TEST_F(MtuCommandTest, NewSearchAsksTheOlderOneToStop)
{
    auto first = std::make_shared<TestChannel>();
    auto second = std::make_shared<TestChannel>();
    auto older_gate = std::make_shared<MtuEchoGate>();
    auto newer_gate = std::make_shared<MtuEchoGate>();
    newer_gate->allow_all();
    const std::uint64_t older = start_with(first, gated_io(older_gate));
    older_gate->allow(2);
    EXPECT_TRUE(test::eventually([&] { return first->messages().size() >= 3; }));
    const std::uint64_t newer = start_with(second, gated_io(newer_gate), "192.0.2.6");
    // The older search cannot have finished before the newer one asked it to stop.
    older_gate->allow_all();
    EXPECT_TRUE(test::eventually([&] { return done(*first) && done(*second); }));
    EXPECT_EQ(first->messages().back()["cancelled"], true);
    EXPECT_EQ(second->messages().back()["cancelled"], false);
    EXPECT_EQ(second->messages().back()["pathMtu"], 1000);
    EXPECT_TRUE(test::eventually([&] { return !streams_->is_registered(older) && !streams_->is_registered(newer); }));
}

} // namespace
} // namespace vessa::desktop
