// The tool-run commands through the dispatcher on the lab's client, with the events in the order
// the page sees them: a manual ping over IPv6 (answered and lost echoes), a client that may open
// no ICMP socket at all (pings become TCP connects to port 443, the traceroute fails).
#include "desktop/tool_run_commands.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "core/ping/probes.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/storage/local_databases.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/tcp_listener.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/dispatched_call.hpp"
#include "tests/support/test_app.hpp"
#include "tests/support/tool_run_registry.hpp"
#include "tests/support/timed_call.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;
using lab::Impairment;
using lab::LabNetwork;
using Events = std::vector<std::pair<std::string, Json>>;

const RuntimeOptions test_runtime{.io_threads = 2, .blocking_threads = 2};

// The engine as setup builds it, on the thread that constructs it: its runtime's threads and the
// echo clients live in that thread's namespace and share its capabilities.
class ClientEngine {
public:
    // `with_icmp_v6` false: a machine whose IPv6 echo client could not be created.
    explicit ClientEngine(bool with_icmp_v6 = true)
    {
        auto connection = storage::open_database(folder_.path(), storage::kHistoryFileName, storage::kHistorySchema);
        EXPECT_TRUE(connection) << connection.error();
        state::EngineStateInputs inputs;
        inputs.history_db = std::make_unique<storage::LockedDatabase>(std::move(*connection), storage::kHistoryDbPoisoned);
        auto clients = create_icmp_clients(runtime_.executor());
        inputs.icmp_v4 = clients.v4;
        inputs.icmp_v6 = with_icmp_v6 ? clients.v6 : nullptr;
        managed_.engine = state::make_engine_state(std::move(inputs));
    }

    const state::EngineState& engine() const { return *managed_.engine; }

    // The reply of one call; a rejection fails the test.
    Json call(std::string name, Json arguments)
    {
        const auto answer = test::call_command(app_, managed_, runtime_.executor(), std::move(name), std::move(arguments));
        EXPECT_FALSE(answer.rejected) << answer.value.dump();
        return answer.value;
    }

    // The events of one run, in emission order, once `count` runs have sent their finished event.
    Events events_of(const std::string& run_id, std::string_view finished = "tools:ping-finished",
        std::size_t count = 1, std::chrono::milliseconds limit = 60s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        Events all = app_.events();
        while (std::chrono::steady_clock::now() < deadline
            && static_cast<std::size_t>(std::ranges::count(all, finished, &Events::value_type::first)) < count) {
            std::this_thread::sleep_for(5ms);
            all = app_.events();
        }
        Events own;
        for (auto& [name, payload] : all) {
            if (payload["runId"] == run_id) {
                own.emplace_back(name, payload);
            }
        }
        return own;
    }

    bool registry_empty() { return test::tool_run_registry_empties(runtime_, *managed_.engine); }

    // Stored summaries of one tool by resolved address.
    std::map<std::string, Json> rows(std::string_view tool)
    {
        std::map<std::string, Json> found;
        auto guard = managed_.engine->history_db->lock();
        EXPECT_TRUE(guard);
        auto select = (*guard)->prepare("SELECT resolved_ip, summary FROM tool_runs WHERE tool = ?1 ORDER BY id");
        EXPECT_TRUE(select);
        select->bind(1, tool);
        while (select->step().value_or(false)) {
            found[select->column_text(0)] = Json::parse(select->column_text(1));
        }
        return found;
    }

private:
    Runtime runtime_{test_runtime};
    test::TempDir folder_;
    test::TestApp app_;
    ManagedState managed_;
};

// Progress events for sequences 1..count, then the finished event; answers the probes.
std::vector<Json> probes_in_order(const Events& events, std::size_t count)
{
    std::vector<Json> probes;
    EXPECT_EQ(events.size(), count + 1);
    for (std::size_t index = 0; index < events.size(); ++index) {
        const auto& [name, payload] = events[index];
        if (index + 1 == events.size()) {
            EXPECT_EQ(name, "tools:ping-finished");
            EXPECT_EQ(payload["cancelled"], false);
            break;
        }
        EXPECT_EQ(name, "tools:ping-progress");
        EXPECT_EQ(payload["probe"]["sequence"], index + 1);
        probes.push_back(payload["probe"]);
    }
    return probes;
}

Json ping_arguments(std::string host, std::uint32_t count)
{
    return Json{{"host", std::move(host)}, {"count", count}, {"intervalMs", 0}};
}

lab::Topology delayed_line()
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = Impairment{.a_to_b = {.delay = 5ms}, .b_to_a = {.delay = 5ms}};
    return topology;
}

using ToolRunLabTest = lab::LabTest;

TEST_F(ToolRunLabTest, PingOverIpv6EchoesThroughTheIcmpv6ClientAndReportsLostEchoes)
{
    auto topology = delayed_line();
    topology.node("google").nftables = lab::drop_echo_requests;
    LabNetwork network(topology);
    network.run_in("client", [] {
        ClientEngine engine;
        ASSERT_TRUE(engine.engine().icmp_v4 && engine.engine().icmp_v6);
        // Both runs at once: each keeps its own id, order and row.
        const auto started = std::chrono::steady_clock::now();
        const Json answered = engine.call("tools_ping_start", ping_arguments("2606:4700:4700::1111", 3));
        const Json lost = engine.call("tools_ping_start", ping_arguments("2001:4860:4860::8888", 2));
        EXPECT_EQ(answered["resolvedIp"], "2606:4700:4700::1111");
        EXPECT_EQ(lost["resolvedIp"], "2001:4860:4860::8888");
        EXPECT_NE(answered["runId"], lost["runId"]);

        const auto answered_events = engine.events_of(answered["runId"], "tools:ping-finished", 2);
        // Every round trip was measured within the runs.
        const std::chrono::duration<double, std::milli> ran = std::chrono::steady_clock::now() - started;
        for (const Json& probe : probes_in_order(answered_events, 3)) {
            ASSERT_TRUE(probe["latencyMs"].is_number()) << probe.dump();
            EXPECT_GE(probe["latencyMs"].get<double>(), 10.0);
            EXPECT_LE(probe["latencyMs"].get<double>(), ran.count() + test::kStampSlackMs);
            // The system echo serves IPv4 only: the IPv6 client answers with a round trip alone.
            EXPECT_EQ(probe["method"], "icmp");
            for (const char* key : {"ttl", "bytes", "from", "error", "mtu"}) {
                EXPECT_FALSE(probe.contains(key)) << key << " in " << probe.dump();
            }
        }
        for (const Json& probe : probes_in_order(engine.events_of(lost["runId"], "tools:ping-finished", 2), 2)) {
            EXPECT_TRUE(probe["latencyMs"].is_null());
            EXPECT_EQ(probe["error"], "timeout");
            EXPECT_EQ(probe["method"], "icmp");
            EXPECT_FALSE(probe.contains("from"));
        }
        EXPECT_TRUE(engine.registry_empty());

        const auto rows = engine.rows("ping");
        ASSERT_EQ(rows.size(), 2U);
        EXPECT_EQ(rows.at("2606:4700:4700::1111")["received"], 3);
        EXPECT_EQ(rows.at("2606:4700:4700::1111")["packetLossPct"], 0.0);
        const Json& all_lost = rows.at("2001:4860:4860::8888");
        EXPECT_EQ(all_lost["sent"], 2);
        EXPECT_EQ(all_lost["packetLossPct"], 100.0);
        for (const char* key : {"minMs", "avgMs", "maxMs", "mdevMs", "jitterMs"}) {
            EXPECT_TRUE(all_lost[key].is_null()) << key;
        }
    });
}

// A client that may open no ICMP socket: no CAP_NET_RAW on the engine's threads and the kernel's
// closed ping_group_range. Cloudflare listens on 443, Google refuses it.
lab::Topology client_without_icmp()
{
    auto topology = delayed_line();
    topology.node("client").ping_group_range.reset();
    return topology;
}

void start_https_listeners(LabNetwork& network)
{
    network.start_server<lab::TcpListener>("cloudflare", "1.1.1.1", 443, false);
    network.start_server<lab::TcpListener>("cloudflare", "2606:4700:4700::1111", 443, false);
}

TEST_F(ToolRunLabTest, WithoutIcmpSocketsPingProbesAreTcpConnectsToPort443)
{
    LabNetwork network(client_without_icmp());
    start_https_listeners(network);
    network.run_in("client", [] {
        ASSERT_TRUE(testing::drop_net_raw());
        ClientEngine engine;
        ASSERT_FALSE(engine.engine().icmp_v4 || engine.engine().icmp_v6);
        EXPECT_EQ(engine.call("get_ping_mode", Json::object()), "tcp-fallback");

        const Json v4 = engine.call("tools_ping_start", ping_arguments("1.1.1.1", 2));
        const Json v6 = engine.call("tools_ping_start", ping_arguments("2606:4700:4700::1111", 1));
        const Json refused = engine.call("tools_ping_start", ping_arguments("8.8.8.8", 1));
        for (const auto& [handle, count] : {std::pair(v4, 2U), std::pair(v6, 1U)}) {
            for (const Json& probe : probes_in_order(engine.events_of(handle["runId"], "tools:ping-finished", 3), count)) {
                ASSERT_TRUE(probe["latencyMs"].is_number()) << probe.dump();
                // One round trip across the delayed line for the handshake.
                EXPECT_GE(probe["latencyMs"].get<double>(), 10.0);
                EXPECT_EQ(probe["method"], "tcp");
                for (const char* key : {"ttl", "bytes", "from", "error", "mtu"}) {
                    EXPECT_FALSE(probe.contains(key)) << key << " in " << probe.dump();
                }
            }
        }
        const auto lost = probes_in_order(engine.events_of(refused["runId"], "tools:ping-finished", 3), 1);
        ASSERT_EQ(lost.size(), 1U);
        EXPECT_TRUE(lost[0]["latencyMs"].is_null());
        EXPECT_EQ(lost[0]["error"], "timeout");
        EXPECT_EQ(lost[0]["method"], "tcp");
        EXPECT_TRUE(engine.registry_empty());
        EXPECT_EQ(engine.rows("ping").size(), 3U);
    });
}

// The IPv4 echo client exists, the IPv6 one does not: an IPv6 ping is made of TCP connects and
// says so, whatever the IPv4 client (and the ping mode) say.
TEST_F(ToolRunLabTest, WithoutTheIpv6ClientOnlyIpv6ProbesAreTcpConnects)
{
    LabNetwork network(delayed_line());
    start_https_listeners(network);
    network.run_in("client", [] {
        ClientEngine engine(false);
        ASSERT_TRUE(engine.engine().icmp_v4);
        ASSERT_FALSE(engine.engine().icmp_v6);
        EXPECT_EQ(engine.call("get_ping_mode", Json::object()), "icmp");

        const Json v6 = engine.call("tools_ping_start", ping_arguments("2606:4700:4700::1111", 2));
        const Json v4 = engine.call("tools_ping_start", ping_arguments("1.1.1.1", 1));
        for (const Json& probe : probes_in_order(engine.events_of(v6["runId"], "tools:ping-finished", 2), 2)) {
            ASSERT_TRUE(probe["latencyMs"].is_number()) << probe.dump();
            EXPECT_GE(probe["latencyMs"].get<double>(), 10.0);
            EXPECT_EQ(probe["method"], "tcp") << probe.dump();
        }
        for (const Json& probe : probes_in_order(engine.events_of(v4["runId"], "tools:ping-finished", 2), 1)) {
            ASSERT_TRUE(probe["latencyMs"].is_number()) << probe.dump();
            EXPECT_EQ(probe["method"], "icmp") << probe.dump();
        }
        const auto rows = engine.rows("ping");
        ASSERT_EQ(rows.size(), 2U);
        for (const Json& probe : rows.at("2606:4700:4700::1111")["probes"]) {
            EXPECT_EQ(probe["method"], "tcp");
        }
        EXPECT_TRUE(engine.registry_empty());
    });
}

TEST_F(ToolRunLabTest, WithoutAnIcmpHandleTheTracerouteFailsAndStillStoresItsRow)
{
    LabNetwork network(client_without_icmp());
    network.run_in("client", [] {
        ASSERT_TRUE(testing::drop_net_raw());
        ClientEngine engine;
        const Json handle = engine.call("tools_traceroute_start", Json{{"host", "1.1.1.1"}});
        EXPECT_EQ(handle["resolvedIp"], "1.1.1.1");
        const Events events = engine.events_of(handle["runId"], "tools:traceroute-finished");

        ASSERT_EQ(events.size(), 2U);
        EXPECT_EQ(events[0].first, "tools:traceroute-error");
        const Json& error = events[0].second["error"];
        EXPECT_EQ(error["code"], "traceroute_failed");
        EXPECT_EQ(error["detail"], "couldn't open the ICMP handle (Permission denied)") << error.dump();
        EXPECT_EQ(events[1].first, "tools:traceroute-finished");
        EXPECT_EQ(events[1].second["cancelled"], false);
        EXPECT_TRUE(engine.registry_empty());

        const auto rows = engine.rows("traceroute");
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(json::compact(rows.at("1.1.1.1")), R"({"hops":[],"reached":false})");
    });
}

} // namespace
} // namespace vessa::desktop
