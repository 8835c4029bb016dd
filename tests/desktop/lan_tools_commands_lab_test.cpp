// The LAN tool commands through the real dispatcher and command table on the lab's client: the port
// check with its history row and errors, Wake-on-LAN, the port scan's stream (errors, a new scan
// stopping the old one) and the LAN scan's stream stopped by tool_stream_stop. What the tools find
// is tested in their own lab tests.
#include <chrono>
#include <algorithm>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/storage/local_databases.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "desktop/streams/tool_streams.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/banner_server.hpp"
#include "tests/lab/servers/datagram_recorder.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/dispatched_call.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;

// Drops every packet to port 2323 of the router: a port behind a silent firewall.
constexpr std::string_view kDropPort2323 =
    "table inet vessa_lab {\n"
    "  chain input { type filter hook input priority 0; policy accept;\n"
    "    tcp dport 2323 drop; }\n"
    "}\n";

// The engine with a history database, built on the thread that runs the calls.
class CommandClient {
public:
    CommandClient()
    {
        auto connection = storage::open_database(folder_.path(), storage::kHistoryFileName, storage::kHistorySchema);
        EXPECT_TRUE(connection) << connection.error();
        state::EngineStateInputs inputs;
        inputs.history_db = std::make_unique<storage::LockedDatabase>(std::move(*connection), storage::kHistoryDbPoisoned);
        managed_.engine = state::make_engine_state(std::move(inputs));
        managed_.streams = std::make_shared<ToolStreams>();
    }

    // The reply of one call, and whether it was a rejection.
    std::pair<Json, bool> call(std::string name, Json arguments)
    {
        const auto answer = test::call_command(app_, managed_, runtime_.executor(), std::move(name), std::move(arguments), 20s);
        return {answer.value, answer.rejected};
    }

    // Starts a stream command whose channel is "__CHANNEL__:7"; answers the channel.
    std::shared_ptr<test::TestChannel> start_stream(std::string name, Json arguments, Json* id = nullptr)
    {
        arguments["onEvent"] = "__CHANNEL__:7";
        auto call = test::make_call(std::move(name), std::move(arguments));
        EXPECT_TRUE(dispatch_command(app_, call->call, managed_, command_table(), runtime_.executor()));
        EXPECT_TRUE(call->reply->wait());
        EXPECT_FALSE(call->reply->rejected()) << call->reply->value().dump();
        if (id != nullptr) {
            *id = call->reply->value();
        }
        return call->channels.at(7);
    }

    bool stream_registered(std::uint64_t id) const { return managed_.streams->is_registered(id); }

    std::vector<Json> summaries(std::string_view tool)
    {
        std::vector<Json> found;
        auto guard = managed_.engine->history_db->lock();
        EXPECT_TRUE(guard);
        auto select = (*guard)->prepare("SELECT host, resolved_ip, summary FROM tool_runs WHERE tool = ?1 ORDER BY id");
        EXPECT_TRUE(select);
        select->bind(1, tool);
        while (select->step().value_or(false)) {
            found.push_back(Json{{"host", select->column_text(0)}, {"ip", select->column_text(1)},
                {"summary", Json::parse(select->column_text(2))}});
        }
        return found;
    }

private:
    Runtime runtime_{RuntimeOptions{.io_threads = 2, .blocking_threads = 2}};
    test::TempDir folder_;
    test::TestApp app_;
    ManagedState managed_;
};

class LanToolsCommandsLabTest : public lab::LabTest {};

TEST_F(LanToolsCommandsLabTest, PortCheckAnswersAndKeepsItsHistoryRow)
{
    auto topology = lab::home_topology();
    topology.node("router").nftables = kDropPort2323;
    lab::LabNetwork lab(topology);
    lab.start_server<lab::BannerServer>("router", "192.168.1.1", 2222, lab::BannerServer::Mode::silent);
    lab.start_server<lab::BannerServer>("router", "192.168.1.1", 8080, lab::BannerServer::Mode::silent);

    lab.run_in_with_mounts("client", [&] {
        CommandClient client;
        const auto started = std::chrono::steady_clock::now();
        const auto [value, rejected] =
            client.call("tools_port_check", Json{{"host", " 192.168.1.1 "}, {"ports", {8080, 2323, 2222, 2224, 2222}}});
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(rejected) << value.dump();
        ASSERT_EQ(value.size(), 5u) << value.dump();
        std::vector<std::pair<int, bool>> seen;
        for (const auto& result : value) {
            seen.emplace_back(result["port"].get<int>(), result["open"].get<bool>());
        }
        EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{2222, true}, {2222, true}, {2224, false}, {2323, false}, {8080, true}}));
        // The dropped port holds the answer back for its whole limit.
        EXPECT_GE(took, 2s);

        const auto rows = client.summaries("portCheck");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["host"], " 192.168.1.1 ");
        EXPECT_EQ(rows[0]["ip"], "192.168.1.1");
        EXPECT_EQ(rows[0]["summary"]["results"].size(), 5u);
    });
}

TEST_F(LanToolsCommandsLabTest, PortCheckErrorsComeBeforeAnythingIsTried)
{
    lab::LabNetwork lab(lab::home_topology());
    lab.run_in_with_mounts("client", [&] {
        CommandClient client;
        Json many = Json::array();
        for (int port = 1; port <= 33; ++port) {
            many.push_back(port);
        }
        struct Case {
            Json arguments;
            Json error;
        };
        const Case cases[] = {
            {Json{{"host", "192.168.1.1"}, {"ports", Json::array()}}, Json{{"code", "no_ports"}}},
            {Json{{"host", "192.168.1.1"}, {"ports", many}}, Json{{"code", "too_many_ports"}, {"max", 32}}},
            {Json{{"host", "no-such-host.invalid"}, {"ports", {80}}}, Json{{"code", "cannot_resolve"}, {"host", "no-such-host.invalid"}}},
            // Port 0 is no port, refused as the arguments are read, like one past 65,535.
            {Json{{"host", "192.168.1.1"}, {"ports", {80, 0}}},
                Json("invalid args `ports` for command `tools_port_check`: invalid value: integer `0`, expected a port "
                     "from 1 to 65535")},
            {Json{{"host", "192.168.1.1"}, {"ports", {65536}}},
                Json("invalid args `ports` for command `tools_port_check`: invalid value: integer `65536`, expected a "
                     "16-bit unsigned integer")},
        };
        for (const auto& c : cases) {
            const auto [value, rejected] = client.call("tools_port_check", c.arguments);
            EXPECT_TRUE(rejected);
            EXPECT_EQ(value, c.error) << value.dump();
        }
        EXPECT_TRUE(client.summaries("portCheck").empty());
    });
}

TEST_F(LanToolsCommandsLabTest, WakeOnLanAnswersThroughTheBridge)
{
    lab::LabNetwork lab(lab::home_topology());
    auto& recorder = lab.start_server<lab::DatagramRecorder>("router", "0.0.0.0", 7);
    lab.run_in_with_mounts("client", [&] {
        CommandClient client;
        const auto [sent, rejected] = client.call("tool_wol_send",
            Json{{"request", {{"mac", "00:1a:2b:3c:4d:5e"}, {"broadcast", "192.168.1.255"}, {"port", 7}}}});
        ASSERT_FALSE(rejected);
        EXPECT_EQ(sent, Json::parse(R"({"error":null,"detail":null,"sentTo":"192.168.1.255:7","bytes":102})"));
        // Bad input is inside the result; only an unreadable argument is the command's error.
        const auto [bad_mac, bad_rejected] = client.call("tool_wol_send", Json{{"request", {{"mac", "00:1a"}}}});
        EXPECT_FALSE(bad_rejected);
        EXPECT_EQ(bad_mac["error"], "bad_mac");
        EXPECT_TRUE(client.call("tool_wol_send", Json{{"request", {{"port", 7}}}}).second);
    });
    EXPECT_EQ(recorder.wait_for(1, 30s).size(), 1u);
}

// The messages of a stream once its last one ("done" or "error") has arrived.
std::vector<Json> until_end(const test::TestChannel& channel, std::chrono::seconds limit = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto messages = channel.messages();
    while (std::chrono::steady_clock::now() < deadline
        && (messages.empty() || (messages.back()["event"] != "done" && messages.back()["event"] != "error"))) {
        std::this_thread::sleep_for(20ms);
        messages = channel.messages();
    }
    return messages;
}

std::map<int, Json> ports_of(const std::vector<Json>& messages)
{
    std::map<int, Json> ports;
    for (const auto& message : messages) {
        if (message["event"] == "port") {
            EXPECT_FALSE(ports.contains(message["port"].get<int>())) << message.dump();
            ports[message["port"].get<int>()] = message;
        }
    }
    return ports;
}

TEST_F(LanToolsCommandsLabTest, PortScanErrorsAndStops)
{
    auto topology = lab::home_topology();
    // Everything dropped: each probe waits its full limit, so the scan is still running when stopped.
    topology.node("router").nftables =
        "table inet vessa_lab {\n  chain input { type filter hook input priority 0; policy accept;\n"
        "    tcp dport 1-1024 drop; }\n}\n";
    lab::LabNetwork lab(topology);
    lab.run_in_with_mounts("client", [&] {
        CommandClient client;
        // A scan that cannot start answers its id all the same and says why on its channel.
        const auto refused = until_end(*client.start_stream("tool_portscan_start",
            Json{{"host", "no-such-host.invalid"}, {"preset", "x"}, {"custom", "10-5"}}));
        EXPECT_EQ(refused, std::vector<Json>({Json{{"event", "error"}, {"code", "bad_ports"}}}));

        // A second scan stops the first one, which still reports "done".
        const auto first = client.start_stream("tool_portscan_start",
            Json{{"host", "192.168.1.1"}, {"preset", ""}, {"custom", "1-1024"}});
        std::this_thread::sleep_for(300ms);
        const auto second = client.start_stream("tool_portscan_start",
            Json{{"host", "192.168.1.1"}, {"preset", "remote"}, {"custom", ""}});
        const auto stopped = until_end(*first);
        ASSERT_EQ(stopped.back()["event"], "done");
        EXPECT_EQ(stopped.back()["cancelled"], true);
        const auto reported = stopped.back()["open"].get<int>() + stopped.back()["closed"].get<int>()
            + stopped.back()["filtered"].get<int>();
        EXPECT_LT(reported, 1024);
        EXPECT_EQ(static_cast<std::size_t>(reported), ports_of(stopped).size());
        const auto finished = until_end(*second);
        EXPECT_EQ(finished.back()["event"], "done");
        // "remote" is 22, 23, 3389 and 5900: the two below 1025 are dropped, the others refused.
        EXPECT_EQ(finished.back()["filtered"], 2);
        EXPECT_EQ(finished.back()["closed"], 2);
        EXPECT_EQ(finished.back()["cancelled"], false);
    });
}

TEST_F(LanToolsCommandsLabTest, LanScanRunsThroughTheBridgeAndStopsWhenAsked)
{
    lab::LabNetwork lab(lab::lan_topology({10}));
    lab.run_in("client", [&] {
        CommandClient client;
        Json id;
        const auto channel = client.start_stream("tool_lanscan_start",
            Json{{"request", {{"localIp", "192.168.50.100"}, {"prefix", 24}, {"gateway", "192.168.50.1"}, {"dns", Json::array()}}}},
            &id);
        ASSERT_TRUE(id.is_number()) << id.dump();
        // Stopped once host .10 has shown up.
        for (int i = 0; i < 500; ++i) {
            const auto messages = channel->messages();
            if (std::ranges::any_of(messages, [](const Json& m) { return m.value("ip", "") == "192.168.50.10"; })) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        const auto [stopped, rejected] = client.call("tool_stream_stop", Json{{"id", id}});
        EXPECT_FALSE(rejected);
        const auto messages = until_end(*channel);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front()["event"], "started");
        EXPECT_EQ(messages.back()["event"], "done");
        EXPECT_EQ(messages.back()["cancelled"], true);
        EXPECT_GE(messages.back()["devices"].get<int>(), 2);
        for (int i = 0; i < 200 && client.stream_registered(id.get<std::uint64_t>()); ++i) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_FALSE(client.stream_registered(id.get<std::uint64_t>()));

        // A request the reader refuses is the command's argument error.
        EXPECT_EQ(client.call("tool_lanscan_start", Json{{"request", {{"prefix", "24"}}}, {"onEvent", "__CHANNEL__:8"}}).second, true);
    });
}

} // namespace
} // namespace vessa::desktop
