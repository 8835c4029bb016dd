// run_diagnostics as the page calls it: through the dispatcher, with its progress events sent to
// every window, and one diagnosis at a time. The test's own namespace has nothing but loopback, so
// each run ends after the link check.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/runtime/runtime.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"
#include "desktop/commands.hpp"
#include "desktop/diagnosis_command.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kCheckOrder{
    "link", "router", "internet", "login", "dns", "ipv6", "mtu", "path", "reach", "speed"};

class DiagnosisCommandLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        managed.manage(state::make_engine_state({}));
    }

    std::shared_ptr<test::TestCall> start(Json arguments)
    {
        auto made = test::make_call("run_diagnostics", std::move(arguments));
        EXPECT_TRUE(dispatch_command(app, made->call, managed, command_table(), runtime.executor()));
        return made;
    }

    std::vector<Json> progress_events() const
    {
        std::vector<Json> payloads;
        for (const auto& [name, payload] : app.events()) {
            EXPECT_EQ(name, kDiagnoseProgressEvent);
            payloads.push_back(payload);
        }
        return payloads;
    }

    // The twenty events of one run from `first` on: each check started, then finished.
    static void expect_one_run(const std::vector<Json>& events, std::size_t first)
    {
        ASSERT_GE(events.size(), first + 20);
        for (std::size_t i = 0; i < kCheckOrder.size(); ++i) {
            EXPECT_EQ(events[first + 2 * i], (Json{{"event", "started"}, {"check", kCheckOrder[i]}})) << i;
            EXPECT_EQ(events[first + 2 * i + 1]["event"], "finished") << i;
            EXPECT_EQ(events[first + 2 * i + 1]["outcome"]["id"], kCheckOrder[i]) << i;
        }
    }

    Runtime runtime{{.io_threads = 2, .blocking_threads = 4}};
    test::TestApp app;
    ManagedState managed;
};

TEST_F(DiagnosisCommandLabTest, ReportAndProgressThroughTheDispatcher)
{
    const auto call = start(Json{{"targetId", "wan"}});
    ASSERT_TRUE(call->reply->wait(60s));
    ASSERT_FALSE(call->reply->rejected()) << call->reply->value().dump();
    EXPECT_EQ(call->reply->answer_count(), 1);
    const Json report = call->reply->value();

    const std::vector<std::string> keys{"generatedAtMs", "verdict", "findings", "checks", "network", "router",
        "internet", "target", "dns", "path", "speed", "proxy", "raw"};
    std::vector<std::string> written;
    for (const auto& [key, value] : report.items()) {
        written.push_back(key);
    }
    EXPECT_EQ(written, keys);
    EXPECT_EQ(report["verdict"]["what"]["kind"], "no_network") << report.dump();
    EXPECT_EQ(report["target"], nullptr);
    EXPECT_EQ(report["raw"][0]["key"], "interface");

    // The report's checks are exactly the finished events, in order.
    const auto events = progress_events();
    ASSERT_EQ(events.size(), 20u);
    expect_one_run(events, 0);
    ASSERT_EQ(report["checks"].size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(events[2 * i + 1]["outcome"], report["checks"][i]) << i;
    }
    EXPECT_EQ(report["checks"][0], (Json{{"id", "link"}, {"status", "done"}, {"reason", nullptr}}));
    EXPECT_EQ(report["checks"][1], (Json{{"id", "router"}, {"status", "unavailable"}, {"reason", "no_router"}}));
    EXPECT_EQ(report["checks"][9], (Json{{"id", "speed"}, {"status", "unavailable"}, {"reason", "no_internet"}}));
}

TEST_F(DiagnosisCommandLabTest, MissingTargetIdIsRefusedBeforeAnythingRuns)
{
    for (const Json& arguments : {Json::object(), Json{{"targetId", 7}}}) {
        const auto call = start(arguments);
        ASSERT_TRUE(call->reply->wait(10s));
        EXPECT_TRUE(call->reply->rejected()) << arguments.dump();
    }
    EXPECT_TRUE(app.events().empty());
}

TEST_F(DiagnosisCommandLabTest, SecondDiagnosisWaitsForTheFirst)
{
    // While another diagnosis holds the turn, a new call sends nothing and does not answer.
    auto held = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::atomic<bool>>(false);
    boost::asio::co_spawn(runtime.executor(),
        [](std::shared_ptr<state::EngineState> engine, std::shared_ptr<std::promise<void>> held,
            std::shared_ptr<std::atomic<bool>> release) -> boost::asio::awaitable<void> {
            auto turn = co_await engine->diagnosis_turn.lock();
            held->set_value();
            while (!release->load()) {
                co_await sleep_for(20ms);
            }
        }(managed.engine, held, release),
        boost::asio::detached);
    held->get_future().wait();
    const auto waiting = start(Json{{"targetId", "wan"}});
    EXPECT_FALSE(waiting->reply->wait(1500ms));
    EXPECT_TRUE(app.events().empty());
    release->store(true);
    ASSERT_TRUE(waiting->reply->wait(60s));
    EXPECT_FALSE(waiting->reply->rejected());

    // Two calls at once: the second run's events all come after the first run's last one.
    const auto first = start(Json{{"targetId", "wan"}});
    const auto second = start(Json{{"targetId", "gateway"}});
    ASSERT_TRUE(first->reply->wait(60s));
    ASSERT_TRUE(second->reply->wait(60s));
    const auto events = progress_events();
    ASSERT_EQ(events.size(), 60u);
    expect_one_run(events, 0);
    expect_one_run(events, 20);
    expect_one_run(events, 40);
    EXPECT_EQ(first->reply->value()["checks"].size(), 10u);
    EXPECT_EQ(second->reply->value()["checks"].size(), 10u);
}

} // namespace
} // namespace vessa::desktop
