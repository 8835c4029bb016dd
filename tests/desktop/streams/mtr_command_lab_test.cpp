// tool_mtr_start end to end: the real dispatcher and command table, the tool's own pace, reverse
// names from the lab's DNS server, network owners from the embedded database, a router that keeps
// the kernel's ICMP rate limit, and the two ways a trace ends (stop by id, the page gone).
#include "desktop/streams/mtr_command.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/asndb/asn_database.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "data/asn/embedded_asn_database.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using LabMtrCommandTest = lab::LabTest;

// The page's side: dispatches commands the way the framework would and watches one channel.
class Page {
public:
    Page() : managed_{state::make_engine_state({}), streams_} {}

    std::shared_ptr<test::TestCall> call(std::string name, Json arguments)
    {
        auto made = test::make_call(std::move(name), std::move(arguments));
        EXPECT_TRUE(dispatch_command(app_, made->call, managed_, command_table(), runtime_.executor()));
        EXPECT_TRUE(made->reply->wait());
        return made;
    }
    // Waits until `condition` holds for the channel's messages; false after `limit`.
    static bool wait_for(const test::TestChannel& channel, const std::function<bool(const std::vector<Json>&)>& condition,
        std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (condition(channel.messages())) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return condition(channel.messages());
    }
    bool registered(std::uint64_t id) const { return streams_->is_registered(id); }

private:
    Runtime runtime_{RuntimeOptions{.io_threads = 2, .blocking_threads = 8}};
    test::TestApp app_;
    std::shared_ptr<ToolStreams> streams_ = std::make_shared<ToolStreams>();
    ManagedState managed_;
};

bool has_update_of_round(const std::vector<Json>& messages, std::uint32_t round)
{
    return std::any_of(messages.begin(), messages.end(),
        [round](const Json& message) { return message["event"] == "update" && message["round"] == round; });
}

bool ends_with_finished(const std::vector<Json>& messages)
{
    return !messages.empty() && messages.back()["event"] == "finished";
}

TEST_F(LabMtrCommandTest, TraceAtTheToolsPaceUntilStoppedById)
{
    install_asn_database(embedded_asn_block());
    auto topology = lab::home_topology();
    topology.node("isp1").icmp_ratelimit_off = false;
    lab::LabNetwork network(topology);
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1",
        std::vector<std::string>{"1.1.168.192.in-addr.arpa. 300 IN PTR router.lab.test.",
            "1.1.1.1.in-addr.arpa. 300 IN PTR one.one.one.one."});

    network.run_in_with_mounts("client", [&] {
        Page page;
        const auto started_at = Clock::now();
        const auto start = page.call("tool_mtr_start", Json{{"host", "1.1.1.1"}, {"onEvent", "__CHANNEL__:9"}});
        ASSERT_FALSE(start->reply->rejected()) << start->reply->value().dump();
        const std::uint64_t id = start->reply->value().get<std::uint64_t>();
        const auto& channel = *start->channels.at(9);

        // Five rounds of six hops at 250 ms a hop take 7.5 seconds.
        ASSERT_TRUE(Page::wait_for(channel, [](const auto& messages) { return has_update_of_round(messages, 6); }, 60s));
        EXPECT_GE(Clock::now() - started_at, 5 * 1500ms);

        EXPECT_EQ(page.call("tool_stream_stop", Json{{"id", id}})->reply->value(), Json(nullptr));
        const auto sent_before_the_stop = channel.messages().size();
        ASSERT_TRUE(Page::wait_for(channel, ends_with_finished, 60s));
        // Once stopped, the hop in flight, then the end: however long each took.
        EXPECT_LE(channel.messages().size(), sent_before_the_stop + 2) << "the hop in flight, then the end";
        const auto finished_at = Clock::now();
        while (page.registered(id) && Clock::now() - finished_at < 60s) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(page.registered(id));

        const auto messages = channel.messages();
        EXPECT_EQ(messages.front(), (Json{{"event", "started"}, {"host", "1.1.1.1"}, {"ip", "1.1.1.1"}}));
        const Json& finished = messages.back();
        EXPECT_EQ(finished["cancelled"], true);
        EXPECT_GE(finished["rounds"], 6);

        std::vector<Json> updates;
        for (const auto& message : messages) {
            if (message["event"] == "update") {
                updates.push_back(message);
            }
        }
        ASSERT_GE(updates.size(), 31U);
        for (std::size_t index = 0; index < 30; ++index) {
            EXPECT_EQ(updates[index]["round"], index / 6 + 1);
            if (index < 6) {
                EXPECT_EQ(updates[index]["hops"].size(), index + 1) << "the first round grows the table";
            }
            // A verdict needs three finished rounds and five probes of the destination.
            EXPECT_EQ(updates[index]["verdict"]["kind"] == "collecting", index < 29) << updates[index]["verdict"];
        }

        const Json& last = updates[29];
        SCOPED_TRACE(last.dump());
        const Json& hops = last["hops"];
        ASSERT_EQ(hops.size(), 6U);
        for (const auto& hop : hops) {
            // At one probe per hop and round (never faster than a second), the kernel's default
            // limit of one time-exceeded answer per second never bites.
            EXPECT_EQ(hop["lossPct"], 0.0);
            EXPECT_EQ(hop["sent"], 5);
        }
        EXPECT_EQ(hops[0]["rdns"], "router.lab.test");
        EXPECT_EQ(hops[0]["owner"], "local");
        EXPECT_EQ(hops[1]["rdns"], nullptr) << "no name for the modem";
        EXPECT_EQ(hops[2]["owner"], "local") << "the provider's carrier-grade NAT";
        EXPECT_EQ(hops[5]["rdns"], "one.one.one.one");
        EXPECT_EQ(hops[5]["asn"], 13335);
        EXPECT_EQ(hops[5]["owner"], "destination");
        EXPECT_EQ(hops[5]["reached"], true);
        EXPECT_EQ(last["verdict"]["kind"], "ok");
    });
}

TEST_F(LabMtrCommandTest, APageThatHasGoneEndsTheTrace)
{
    lab::LabNetwork network;
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", std::vector<std::string>{});
    network.run_in_with_mounts("client", [&] {
        Page page;
        const auto start = page.call("tool_mtr_start", Json{{"host", "1.1.1.1"}, {"onEvent", "__CHANNEL__:2"}});
        const std::uint64_t id = start->reply->value().get<std::uint64_t>();
        auto& channel = *start->channels.at(2);
        ASSERT_TRUE(Page::wait_for(channel, [](const auto& messages) { return messages.size() >= 3; }, 60s));
        channel.close();
        const auto closed_at = Clock::now();
        while (page.registered(id) && Clock::now() - closed_at < 60s) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(page.registered(id));
        // The first message the closed page refused ended the trace: that hop's update, and at
        // most the end it then tried to send.
        EXPECT_GE(channel.refused(), 1U);
        EXPECT_LE(channel.refused(), 2U);
    });
}

} // namespace
} // namespace vessa::desktop
