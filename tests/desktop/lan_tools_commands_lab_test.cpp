// The port check and Wake-on-LAN commands through the real dispatcher on the lab's client: open,
// refused and dropped ports on the home router, and the magic packets as the network sees them.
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
        auto call = test::make_call(std::move(name), std::move(arguments));
        EXPECT_TRUE(dispatch_command(app_, call->call, managed_, command_table(), runtime_.executor()));
        EXPECT_TRUE(call->reply->wait(20s));
        return {call->reply->value(), call->reply->rejected()};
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

TEST_F(LanToolsCommandsLabTest, PortCheckTellsOpenRefusedAndDroppedPortsApart)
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
        const std::pair<int, bool> expected[] = {{2222, true}, {2222, true}, {2224, false}, {2323, false}, {8080, true}};
        for (std::size_t i = 0; i < value.size(); ++i) {
            EXPECT_EQ(value[i]["port"], expected[i].first) << value.dump();
            EXPECT_EQ(value[i]["open"], expected[i].second) << value.dump();
            EXPECT_EQ(value[i].contains("rttMs"), expected[i].second) << value.dump();
        }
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
        };
        for (const auto& c : cases) {
            const auto [value, rejected] = client.call("tools_port_check", c.arguments);
            EXPECT_TRUE(rejected);
            EXPECT_EQ(value, c.error) << value.dump();
        }
        EXPECT_TRUE(client.summaries("portCheck").empty());
    });
}

TEST_F(LanToolsCommandsLabTest, WakeOnLanPacketsArriveByteForByte)
{
    lab::LabNetwork lab(lab::home_topology());
    auto& limited = lab.start_server<lab::DatagramRecorder>("router", "0.0.0.0", 9);
    auto& directed = lab.start_server<lab::DatagramRecorder>("router", "0.0.0.0", 7);

    lab.run_in_with_mounts("client", [&] {
        CommandClient client;
        const auto [first, first_rejected] = client.call("tool_wol_send", Json{{"request", {{"mac", "00-1a-2b-3c-4d-5e"}}}});
        ASSERT_FALSE(first_rejected);
        EXPECT_EQ(first, Json::parse(R"({"error":null,"detail":null,"sentTo":"255.255.255.255:9","bytes":102})"));
        const auto [second, second_rejected] = client.call("tool_wol_send",
            Json{{"request", {{"mac", "001a.2b3c.4d5e"}, {"broadcast", " 192.168.1.255 "}, {"port", 7},
                                 {"secureOn", "aa:bb:cc:dd:ee:ff"}}}});
        ASSERT_FALSE(second_rejected);
        EXPECT_EQ(second, Json::parse(R"({"error":null,"detail":null,"sentTo":"192.168.1.255:7","bytes":108})"));
        const auto [zero_port, zero_rejected] =
            client.call("tool_wol_send", Json{{"request", {{"mac", "001a2b3c4d5e"}, {"port", 0}, {"secureOn", "   "}}}});
        EXPECT_EQ(zero_port["sentTo"], "255.255.255.255:9");
        const auto [bad, bad_rejected] = client.call("tool_wol_send", Json{{"request", {{"port", 7}}}});
        EXPECT_TRUE(bad_rejected) << bad.dump();
    });

    std::vector<std::uint8_t> expected(6, 0xFF);
    for (int i = 0; i < 16; ++i) {
        expected.insert(expected.end(), {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
    }
    const auto on_nine = limited.wait_for(2, 5s);
    ASSERT_EQ(on_nine.size(), 2u);
    EXPECT_EQ(on_nine[0].bytes, expected);
    EXPECT_EQ(on_nine[1].bytes, expected);
    EXPECT_EQ(on_nine[0].sender.address().to_string(), "192.168.1.100");
    auto with_password = expected;
    with_password.insert(with_password.end(), {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
    const auto on_seven = directed.wait_for(1, 5s);
    ASSERT_EQ(on_seven.size(), 1u);
    EXPECT_EQ(on_seven[0].bytes, with_password);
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

TEST_F(LanToolsCommandsLabTest, PortScanFindsStatesAndNamesServices)
{
    auto topology = lab::home_topology();
    topology.node("router").nftables = kDropPort2323;
    lab::LabNetwork lab(topology);
    using Mode = lab::BannerServer::Mode;
    const std::string router = "192.168.1.1";
    lab.start_server<lab::BannerServer>("router", router, 2222, Mode::greet, "SSH-2.0-OpenSSH_9.6\r\n");
    lab.start_server<lab::BannerServer>("router", router, 25, Mode::greet, "220 mail.lab.test ESMTP\r\n");
    lab.start_server<lab::BannerServer>("router", router, 3306, Mode::greet, lab::BannerServer::mysql_greeting("8.0.36"));
    lab.start_server<lab::BannerServer>("router", router, 80, Mode::answer,
        "HTTP/1.1 301 Moved Permanently\r\nServer: lab-httpd\r\nLocation: /x\r\n\r\n");
    lab.start_server<lab::BannerServer>("router", router, 6379, Mode::answer, "-NOAUTH Authentication required.\r\n");
    lab.start_server<lab::BannerServer>("router", router, 22, Mode::silent);
    const auto credentials = lab.trust().issue({"router.lab.test"});
    lab.start_process("router", {"openssl", "s_server", "-quiet", "-accept", "192.168.1.1:8443", "-cert",
                                    credentials.certificate.string(), "-key", credentials.private_key.string()});

    lab.run_in_with_mounts("client", [&] {
        CommandClient client;
        // The TLS server may still be starting: wait until its port answers.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto [check, rejected] = client.call("tools_port_check", Json{{"host", router}, {"ports", {8443}}});
            if (!rejected && check[0]["open"] == true) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        const auto channel = client.start_stream("tool_portscan_start",
            Json{{"host", " 192.168.1.1 "}, {"preset", "custom"}, {"custom", "22,25 80;2222 2323 3306 6379 8443 9 2224"}});
        const auto messages = until_end(*channel);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), Json::parse(R"({"event":"started","host":"192.168.1.1","ip":"192.168.1.1",
            "total":10,"perSecond":500,"concurrency":64})"));
        const auto& done = messages.back();
        ASSERT_EQ(done["event"], "done") << done.dump();
        EXPECT_EQ(done["open"], 7);
        EXPECT_EQ(done["closed"], 2);
        EXPECT_EQ(done["filtered"], 1);
        EXPECT_EQ(done["cancelled"], false);
        EXPECT_EQ(done["aborted"], false);
        // Every port message is followed by its progress message.
        for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
            if (messages[i]["event"] == "port") {
                EXPECT_EQ(messages[i + 1]["event"], "progress");
            }
        }

        const auto ports = ports_of(messages);
        ASSERT_EQ(ports.size(), 10u);
        struct Expected {
            int port;
            std::string state;
            Json service;
            bool by_banner;
            Json banner;
        };
        const Expected expected[] = {
            {9, "closed", nullptr, false, nullptr},
            {22, "open", "ssh", false, nullptr},
            {25, "open", "smtp", true, "220 mail.lab.test ESMTP"},
            {80, "open", "http", true, nullptr},
            {2222, "open", "ssh", true, "SSH-2.0-OpenSSH_9.6"},
            {2224, "closed", nullptr, false, nullptr},
            {2323, "filtered", nullptr, false, nullptr},
            {3306, "open", "mysql", true, "8.0.36"},
            {6379, "open", "redis", true, "-NOAUTH Authentication required."},
            {8443, "open", "https", true, nullptr},
        };
        for (const auto& e : expected) {
            const auto& port = ports.at(e.port);
            EXPECT_EQ(port["state"], e.state) << port.dump();
            EXPECT_EQ(port["service"], e.service) << port.dump();
            EXPECT_EQ(port["byBanner"], e.by_banner) << port.dump();
            EXPECT_EQ(port["banner"], e.banner) << port.dump();
            EXPECT_EQ(port["ms"].is_number(), e.state == "open") << port.dump();
        }
        EXPECT_EQ(ports.at(80)["httpStatus"], 301);
        EXPECT_EQ(ports.at(80)["httpServer"], "lab-httpd");
        EXPECT_EQ(ports.at(8443)["tlsName"], "router.lab.test");
        EXPECT_TRUE(ports.at(8443)["tls"] == "TLS 1.3" || ports.at(8443)["tls"] == "TLS 1.2") << ports.at(8443).dump();
        EXPECT_EQ(ports.at(2222)["httpStatus"], nullptr);
    });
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
        struct Case {
            Json arguments;
            std::string code;
        };
        const Case cases[] = {
            {Json{{"host", "no-such-host.invalid"}, {"preset", "x"}, {"custom", "10-5"}}, "bad_ports"},
            {Json{{"host", "no-such-host.invalid"}, {"preset", "web"}, {"custom", ""}}, "cannot_resolve"},
            {Json{{"host", "  "}, {"preset", "web"}, {"custom", ""}}, "cannot_resolve"},
            {Json{{"host", "192.168.1.1"}, {"preset", "Web"}, {"custom", ""}}, "no_ports"},
            {Json{{"host", "192.168.1.1"}, {"preset", ""}, {"custom", "1-2000"}}, "too_many_ports"},
        };
        for (const auto& c : cases) {
            const auto messages = until_end(*client.start_stream("tool_portscan_start", c.arguments));
            ASSERT_EQ(messages.size(), 1u) << c.arguments.dump();
            EXPECT_EQ(messages[0], Json({{"event", "error"}, {"code", c.code}}));
        }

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
        EXPECT_EQ(finished.back()["filtered"], 4);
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
