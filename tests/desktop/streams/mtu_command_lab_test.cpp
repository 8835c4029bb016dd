// tool_mtu_start end to end in the lab: the real dispatcher and command table, the client's own
// resolver configuration (a DNS server on the home router) and real echoes across a provider link
// of 1492 bytes.
#include "desktop/streams/mtu_command.hpp"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/link_impairer.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;

// Path MTU searches on a loaded machine can take a while.
bool eventually_in_60s(const std::function<bool()>& condition)
{
    return test::eventually(condition);
}

class MtuCommandLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        auto topology = lab::home_topology();
        topology.link("provider1").mtu = 1492;
        // No impairment until a case sets one.
        topology.link("line").impairment = lab::Impairment{};
        lab.emplace(topology);
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{
                "both.lab.test. 300 IN AAAA 2606:4700:4700::1111",
                "both.lab.test. 300 IN A 1.1.1.1",
                "v6only.lab.test. 300 IN AAAA 2606:4700:4700::1001",
            });
    }

    // Starts a search through the dispatcher and waits for its "done"; answers the call.
    std::shared_ptr<test::TestCall> start(Runtime& runtime, const std::string& host)
    {
        auto made = test::make_call("tool_mtu_start", Json{{"host", host}, {"onEvent", "__CHANNEL__:5"}});
        EXPECT_TRUE(dispatch_command(app_, made->call, managed_, command_table(), runtime.executor()));
        EXPECT_TRUE(made->reply->wait());
        return made;
    }

    static std::vector<Json> wait_done(const test::TestCall& made)
    {
        const auto channel = made.channels.at(5);
        EXPECT_TRUE(eventually_in_60s([&] {
            const auto messages = channel->messages();
            return !messages.empty() && messages.back()["event"] == "done";
        }));
        return channel->messages();
    }

    std::optional<lab::LabNetwork> lab;
    test::TestApp app_;
    std::shared_ptr<ToolStreams> streams_ = std::make_shared<ToolStreams>();
    ManagedState managed_{nullptr, streams_};
};

TEST_F(MtuCommandLabTest, NamesAreResolvedAndSearchedThroughTheDispatcher)
{
    lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});

        // An IPv4 answer is preferred to the IPv6 one listed before it.
        const auto found = start(runtime, " both.lab.test ");
        EXPECT_EQ(found->reply->value(), Json(1));
        const auto messages = wait_done(*found);
        EXPECT_EQ(messages.front(), (Json{{"event", "started"}, {"ip", "1.1.1.1"}}));
        EXPECT_EQ(messages.back(),
            (Json{{"event", "done"}, {"error", nullptr}, {"ip", "1.1.1.1"}, {"pathMtu", 1492}, {"exact", true},
                {"probes", 13}, {"verdict", "pppoe"}, {"cancelled", false}}));
        EXPECT_EQ(messages.size(), 15U);
        EXPECT_TRUE(eventually_in_60s([&] { return !streams_->is_registered(1); }));

        const std::pair<std::string, Json> unsearchable[] = {
            {"v6only.lab.test", Json{{"error", "ipv6_unsupported"}, {"ip", "2606:4700:4700::1001"}}},
            {"nosuch.lab.test", Json{{"error", "cannot_resolve"}, {"ip", nullptr}}},
            {"2001:db8:d0c::1", Json{{"error", "ipv6_unsupported"}, {"ip", "2001:db8:d0c::1"}}},
        };
        for (const auto& [host, expected] : unsearchable) {
            SCOPED_TRACE(host);
            const auto made = start(runtime, host);
            const auto only = wait_done(*made);
            ASSERT_EQ(only.size(), 1U);
            EXPECT_EQ(only[0]["error"], expected["error"]);
            EXPECT_EQ(only[0]["ip"], expected["ip"]);
            EXPECT_EQ(only[0]["probes"], 0);
            EXPECT_EQ(only[0]["pathMtu"], nullptr);
            EXPECT_EQ(only[0]["verdict"], nullptr);
        }
    });
}

TEST_F(MtuCommandLabTest, StopMidRunEndsWithTheBoundsSoFar)
{
    // Half a second across the line and back: the nine echoes left after the fourth take seconds
    // on any machine, so the stop lands while the search runs. The echoes' 1.5 s time-out is read
    // against the kernel's time stamps, which a busy machine does not move.
    lab->impairment("line").set({.a_to_b = {.delay = 250ms}, .b_to_a = {.delay = 250ms}});
    lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
        const auto made = start(runtime, "1.1.1.1");
        const std::uint64_t id = made->reply->value().get<std::uint64_t>();
        const auto channel = made->channels.at(5);
        // "started" and three probes: 84, 1500 (too big) and 792.
        EXPECT_TRUE(eventually_in_60s([&] { return channel->messages().size() >= 4; }));
        auto stop = test::make_call("tool_stream_stop", Json{{"id", id}});
        EXPECT_TRUE(dispatch_command(app_, stop->call, managed_, command_table(), runtime.executor()));
        EXPECT_EQ(stop->reply->value(), Json(nullptr));
        const auto probes_before_the_stop = channel->messages().size() - 1;

        const auto messages = wait_done(*made);
        const Json& report = messages.back();
        EXPECT_EQ(report["cancelled"], true);
        EXPECT_EQ(report["exact"], false);
        EXPECT_EQ(report["error"], nullptr);
        // The probe in flight when the stop came, and no other.
        EXPECT_LE(report["probes"].get<std::size_t>(), probes_before_the_stop + 1);
        EXPECT_LT(report["probes"].get<int>(), 13);
        EXPECT_EQ(messages.size(), report["probes"].get<std::size_t>() + 2);
        EXPECT_EQ(messages[2]["result"], "too_big");
        // The bounds so far: the largest size that passed.
        int largest = 0;
        for (const auto& message : messages) {
            if (message["event"] == "probe" && message["result"] == "ok") {
                largest = std::max(largest, message["size"].get<int>());
            }
        }
        EXPECT_EQ(report["pathMtu"], largest);
        EXPECT_TRUE(eventually_in_60s([&] { return !streams_->is_registered(id); }));
    });
}

} // namespace
} // namespace vessa::desktop
