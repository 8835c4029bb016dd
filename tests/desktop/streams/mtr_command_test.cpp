// tool_mtr_start through the dispatcher for hosts the trace cannot run on: the page gets "error"
// then "finished" and never "started", and the stream removes itself.
#include "desktop/streams/mtr_command.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;
using test::make_call;

class MtrCommandTest : public ::testing::Test {
protected:
    std::shared_ptr<test::TestCall> start(Json arguments)
    {
        auto made = make_call("tool_mtr_start", std::move(arguments));
        EXPECT_TRUE(dispatch_command(app_, made->call, managed_, command_table(), runtime_.executor()));
        EXPECT_TRUE(made->reply->wait());
        return made;
    }
    // The channel's messages once the stream has removed itself.
    std::vector<Json> messages_when_done(const test::TestCall& made, std::uint64_t channel, std::uint64_t id)
    {
        for (int attempt = 0; attempt < 2000 && streams_->is_registered(id); ++attempt) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_FALSE(streams_->is_registered(id));
        return made.channels.at(channel)->messages();
    }

    Runtime runtime_{RuntimeOptions{.io_threads = 2, .blocking_threads = 4}};
    test::TestApp app_;
    std::shared_ptr<ToolStreams> streams_ = std::make_shared<ToolStreams>();
    ManagedState managed_{state::make_engine_state({}), streams_};
};

TEST_F(MtrCommandTest, HostsTheTraceCannotRunOnGetErrorThenFinished)
{
    struct Case {
        std::string host;
        Json error;
    };
    const std::vector<Case> cases{
        {"no-such-host.invalid", VessaError::cannot_resolve("no-such-host.invalid").to_json()},
        {"2001:db8::1", VessaError::ipv4_only().to_json()},
    };
    std::uint64_t expected_id = 0;
    for (const auto& c : cases) {
        const auto made = start(Json{{"host", c.host}, {"onEvent", "__CHANNEL__:3"}});
        ASSERT_FALSE(made->reply->rejected()) << made->reply->value().dump();
        EXPECT_EQ(made->reply->value(), Json(++expected_id));
        const auto messages = messages_when_done(*made, 3, expected_id);
        ASSERT_EQ(messages.size(), 2U) << c.host;
        EXPECT_EQ(messages[0], (Json{{"event", "error"}, {"error", c.error}}));
        EXPECT_EQ(messages[1], (Json{{"event", "finished"}, {"cancelled", false}, {"rounds", 0}}));
    }
}

TEST_F(MtrCommandTest, ArgumentErrorsStartNothing)
{
    for (const Json& arguments : {Json{{"onEvent", "__CHANNEL__:1"}}, Json{{"host", "1.1.1.1"}, {"onEvent", 5}}}) {
        const auto made = start(arguments);
        EXPECT_TRUE(made->reply->rejected()) << arguments.dump();
    }
    EXPECT_FALSE(streams_->is_registered(1));
}

} // namespace
} // namespace vessa::desktop
