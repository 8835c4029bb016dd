// The traceroute run across the lab's chain of routers: one progress event per hop as the hops
// become known, a silent router, a stop part-way, the stored row, and giving up on a dead path.
#include "core/toolruns/traceroute.hpp"

#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/storage/local_databases.hpp"
#include "core/toolruns/run_registry.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa {
namespace {

using json::Json;
using lab::LabNetwork;
using LabTracerouteTest = lab::LabTest;

const RuntimeOptions test_runtime{.io_threads = 2, .blocking_threads = 2};

// Records every tool event; may cancel a flag once a hop of a given TTL has been reported.
class RecordingSink final : public events::EventSink {
public:
    RecordingSink(CancelFlag cancel, std::uint8_t stop_after) : cancel_(std::move(cancel)), stop_after_(stop_after) {}

    void emit_metrics(const monitor::VessaMetrics&) override {}
    void emit_tool_event(const ToolEvent& event) override
    {
        std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(tool_event_name(event)), tool_event_payload(event));
        if (const auto* progress = std::get_if<TracerouteProgress>(&event); progress && progress->hop.ttl == stop_after_) {
            cancel_.cancel();
        }
    }
    std::vector<std::pair<std::string, Json>> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    CancelFlag cancel_;
    std::uint8_t stop_after_;
    std::vector<std::pair<std::string, Json>> events_;
};

struct TraceResult {
    std::vector<std::pair<std::string, Json>> events;
    std::vector<std::pair<std::int64_t, Json>> rows;  // cancelled, summary
    bool unregistered = false;
};

// Runs one traceroute task to `target` on a runtime whose threads live in the client's namespace.
TraceResult trace_from_client(LabNetwork& network, std::string target, std::uint8_t stop_after = 0)
{
    return network.run_in("client", [&] {
        test::TempDir folder;
        auto connection = storage::open_database(folder.path(), storage::kHistoryFileName, storage::kHistorySchema);
        EXPECT_TRUE(connection);
        state::EngineStateInputs inputs;
        inputs.history_db = std::make_unique<storage::LockedDatabase>(std::move(*connection), storage::kHistoryDbPoisoned);
        auto engine = state::make_engine_state(std::move(inputs));
        Runtime runtime(test_runtime);
        auto registered = runtime.block_on(register_tool_run(engine->tool_run_registry));
        auto sink = std::make_shared<RecordingSink>(registered.cancel, stop_after);
        TracerouteRun run{engine, sink, registered.run_id, registered.cancel, target, *parse_ip(target)};
        runtime.block_on(traceroute_task(std::move(run)));

        TraceResult result;
        result.events = sink->events();
        result.unregistered = runtime.block_on([](state::EngineState& state) -> boost::asio::awaitable<bool> {
            auto runs = co_await state.tool_run_registry.lock();
            co_return runs->empty();
        }(*engine));
        auto guard = engine->history_db->lock();
        auto select = (*guard)->prepare("SELECT cancelled, summary FROM tool_runs WHERE tool = 'traceroute' ORDER BY id");
        while (select->step().value_or(false)) {
            result.rows.emplace_back(select->column_int64(0), Json::parse(select->column_text(1)));
        }
        return result;
    });
}

TEST_F(LabTracerouteTest, EveryHopIsReportedWithTheSilentRouterAsNull)
{
    auto topology = lab::home_topology();
    topology.node("modem").nftables = lab::drop_time_exceeded;
    LabNetwork network(topology);
    const auto result = trace_from_client(network, "1.1.1.1");

    const std::vector<Json> expected_ips{"192.168.1.1", nullptr, "100.64.0.1", "10.255.0.1", "198.18.0.1", "1.1.1.1"};
    ASSERT_EQ(result.events.size(), expected_ips.size() + 1);
    for (std::size_t index = 0; index < expected_ips.size(); ++index) {
        const auto& [name, payload] = result.events[index];
        EXPECT_EQ(name, "tools:traceroute-progress");
        const Json& hop = payload["hop"];
        EXPECT_EQ(hop["ttl"], index + 1);
        EXPECT_EQ(hop["ip"], expected_ips[index]);
        EXPECT_EQ(hop["rttMs"].is_null(), expected_ips[index].is_null());
        EXPECT_EQ(hop["reached"], index + 1 == expected_ips.size());
    }
    EXPECT_EQ(result.events.back().first, "tools:traceroute-finished");
    EXPECT_EQ(result.events.back().second["cancelled"], false);
    EXPECT_TRUE(result.unregistered);

    ASSERT_EQ(result.rows.size(), 1U);
    EXPECT_EQ(result.rows[0].first, 0);
    EXPECT_EQ(result.rows[0].second["reached"], true);
    EXPECT_EQ(result.rows[0].second["hops"].size(), expected_ips.size());
    EXPECT_EQ(result.rows[0].second["hops"][1].dump(), R"({"ip":null,"reached":false,"rttMs":null,"ttl":2})");
}

TEST_F(LabTracerouteTest, StopAfterAHopEndsTheTraceWithinOneMoreHop)
{
    LabNetwork network;
    const auto result = trace_from_client(network, "1.1.1.1", 2);
    ASSERT_GE(result.events.size(), 3U);
    ASSERT_LE(result.events.size(), 4U);
    EXPECT_EQ(result.events.back().first, "tools:traceroute-finished");
    EXPECT_EQ(result.events.back().second["cancelled"], true);
    ASSERT_EQ(result.rows.size(), 1U);
    EXPECT_EQ(result.rows[0].first, 1);
    EXPECT_EQ(result.rows[0].second["reached"], false);
}

TEST_F(LabTracerouteTest, AnIpv6TargetGetsTheErrorAndNoRow)
{
    LabNetwork network;
    const auto result = trace_from_client(network, "2606:4700:4700::1111");
    ASSERT_EQ(result.events.size(), 2U);
    EXPECT_EQ(result.events[0].first, "tools:traceroute-error");
    EXPECT_EQ(result.events[0].second["error"]["code"], "ipv4_only");
    EXPECT_EQ(result.events[1].first, "tools:traceroute-finished");
    EXPECT_EQ(result.events[1].second["cancelled"], false);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_TRUE(result.unregistered);
}

// A caller that knows the near end is dead asks the trace to give up after silent hops; only hops
// silent from the first count, so a trace past a silent stretch further on goes to its end.
TEST_F(LabTracerouteTest, GivingUpEndsOnlyATraceSilentFromItsFirstHop)
{
    struct Case {
        const char* name;
        std::function<void(lab::Topology&)> change;
        std::uint8_t give_up_after;
        std::vector<Json> ips;
    };
    const std::vector<Case> cases{
        {"nothing past the client answers",
            [](lab::Topology& t) {
                t.link("lan").impairment = lab::Impairment{.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}};
            },
            3, {nullptr, nullptr, nullptr}},
        {"two silent routers after one that answers",
            [](lab::Topology& t) {
                t.node("modem").nftables = lab::drop_time_exceeded;
                t.node("isp1").nftables = lab::drop_time_exceeded;
            },
            2, {"192.168.1.1", nullptr, nullptr, "10.255.0.1", "198.18.0.1", "1.1.1.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto topology = lab::home_topology();
        c.change(topology);
        LabNetwork network(topology);
        const auto hops = network.run_in("client", [&] {
            Runtime runtime(test_runtime);
            return runtime.block_on(run_traceroute(*parse_ip("1.1.1.1"), CancelFlag{}, c.give_up_after));
        });
        ASSERT_TRUE(hops) << hops.error().to_text();
        std::vector<Json> ips;
        for (const auto& hop : *hops) {
            ips.push_back(hop.ip ? Json(*hop.ip) : Json(nullptr));
        }
        EXPECT_EQ(ips, c.ips);
    }
}

TEST(TracerouteErrorTest, TextsMapToTheirCodes)
{
    EXPECT_EQ(traceroute_error_from_text("not-supported"), VessaError::not_supported());
    EXPECT_EQ(traceroute_error_from_text("couldn't open the ICMP handle (x)"),
        VessaError::traceroute_failed("couldn't open the ICMP handle (x)"));
}

} // namespace
} // namespace vessa
