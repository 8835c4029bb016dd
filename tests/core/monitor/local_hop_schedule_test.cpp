#include "core/monitor/local_hop_schedule.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::monitor {
namespace {

using namespace std::chrono_literals;
using localhop::LinkState;
using localhop::LocalHopState;

net::NetworkInterfaceInfo home()
{
    net::NetworkInterfaceInfo info;
    info.local_ip = "192.168.1.100";
    info.gateway_ip = "192.168.1.1";
    return info;
}

localhop::LocalHopResult with_modem(std::optional<std::uint8_t> path_ttl = 2, bool web = true)
{
    return {localhop::ModemCandidate{"192.168.100.1", "Modem", "web_page", path_ttl, web}, false};
}

class LocalHopScheduleTest : public testing::Test {
protected:
    std::optional<ScheduledModem> schedule(const net::NetworkInterfaceInfo& info, std::uint16_t tick, Instant at)
    {
        // Runs are spawned on a context that never runs: the test sees the bookkeeping only.
        return schedule_local_hop(*engine, engine, info, tick, idle.get_executor(), at);
    }
    LocalHopState hops() { return engine->local_hop.with([](const LocalHopState& h) { return h; }); }
    void edit(const std::function<void(LocalHopState&)>& change) { engine->local_hop.with(change); }

    boost::asio::io_context idle;
    std::shared_ptr<state::EngineState> engine = state::make_engine_state({});
    Instant start = MonotonicClock::now();
};

TEST_F(LocalHopScheduleTest, AppliesOnlyToAPlainHomeNetwork)
{
    EXPECT_TRUE(local_hop_applies(home()));
    const std::vector<std::function<void(net::NetworkInterfaceInfo&)>> changes = {
        [](auto& i) { i.cellular = true; },
        [](auto& i) { i.gateway_network = 7; },
        [](auto& i) { i.vpn_peers = {"10.8.0.1"}; },
        [](auto& i) { i.vpn_dns = {"10.8.0.53"}; },
        [](auto& i) { i.ipv6_only = true; },
        [](auto& i) { i.gateway_ip = "100.64.0.1"; },  // CGNAT is not a private range
        [](auto& i) { i.gateway_ip = "fe80::1"; },
        [](auto& i) { i.gateway_ip = "0.0.0.0"; },
        [](auto& i) { i.gateway_ip = "router"; },
    };
    for (std::size_t n = 0; n < changes.size(); ++n) {
        auto info = home();
        changes[n](info);
        EXPECT_FALSE(local_hop_applies(info)) << n;
    }
    for (const char* gateway : {"10.0.0.1", "172.16.0.1", "172.31.255.1", "192.168.0.1"}) {
        auto info = home();
        info.gateway_ip = gateway;
        EXPECT_TRUE(local_hop_applies(info)) << gateway;
    }
}

TEST_F(LocalHopScheduleTest, RunsEveryFiveMinutesUntilAStableModemIsKnown)
{
    EXPECT_EQ(schedule(home(), 1, start), std::nullopt);
    auto state = hops();
    EXPECT_EQ(state.key, localhop::network_key(home()));
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.last_run, start);
    EXPECT_EQ(state.last_hourly, start);  // the first run is a full one

    // While a run is out, nothing else starts.
    schedule(home(), 2, start + 400s);
    EXPECT_EQ(hops().last_run, start);

    // The run found no modem: the next one is due 300 s after the last.
    edit([](LocalHopState& h) { h.running = false; h.result = localhop::LocalHopResult{}; });
    schedule(home(), 3, start + 299s);
    EXPECT_FALSE(hops().running);
    schedule(home(), 4, start + 300s);
    EXPECT_TRUE(hops().running);
    EXPECT_EQ(hops().last_hourly, start);  // not a full run: the hour mark is younger than an hour

    // A modem answering with no misses: every 1,800 s; three misses bring it back to 300 s.
    edit([&](LocalHopState& h) { h.running = false; h.result = with_modem(); h.last_run = start; });
    schedule(home(), 5, start + 1'799s);
    EXPECT_FALSE(hops().running);
    schedule(home(), 6, start + 1'800s);
    EXPECT_TRUE(hops().running);
    edit([&](LocalHopState& h) { h.running = false; h.last_run = start; h.modem_misses = 3; });
    schedule(home(), 7, start + 300s);
    EXPECT_TRUE(hops().running);

    // Past 3,599 s since the hour mark the run is a full one again.
    edit([&](LocalHopState& h) { h.running = false; h.last_run = start; h.last_hourly = start; });
    schedule(home(), 8, start + 3'600s);
    EXPECT_EQ(hops().last_hourly, start + 3'600s);
}

TEST_F(LocalHopScheduleTest, ANewNetworkOrAnInapplicableOneStartsOver)
{
    schedule(home(), 1, start);
    edit([](LocalHopState& h) { h.result = with_modem(); h.modem_misses = 2; h.link = LinkState::down; });
    auto moved = home();
    moved.local_ip = "192.168.1.101";
    schedule(moved, 2, start + 1s);
    EXPECT_EQ(hops().key, localhop::network_key(moved));
    EXPECT_FALSE(hops().result.has_value());
    EXPECT_EQ(hops().modem_misses, 0u);

    auto cellular = home();
    cellular.cellular = true;
    EXPECT_EQ(schedule(cellular, 3, start + 2s), std::nullopt);
    EXPECT_EQ(hops(), localhop::reset_local_hop({}));
}

TEST_F(LocalHopScheduleTest, ModemProbeFlags)
{
    schedule(home(), 1, start);
    edit([](LocalHopState& h) { h.running = false; h.result = with_modem(2, true); });

    struct Case {
        bool answered;
        std::uint32_t misses;
        std::uint16_t tick;
        bool parallel;
        bool enabled;
    };
    const Case cases[] = {
        {false, 0, 1, true, true},    // never answered, no misses yet
        {false, 2, 1, true, false},   // never answered and missing: only every fifth tick
        {false, 2, 10, true, true},
        {true, 0, 3, false, true},    // established: the echo alone
        {true, 1, 3, true, true},     // answered before, missing now: everything at once
    };
    for (const auto& c : cases) {
        edit([&](LocalHopState& h) { h.modem_answered = c.answered; h.modem_misses = c.misses; });
        const auto modem = schedule(home(), c.tick, start + 1s);
        ASSERT_TRUE(modem.has_value());
        EXPECT_EQ(modem->probe.parallel, c.parallel) << c.answered << c.misses << c.tick;
        EXPECT_EQ(modem->probe.enabled, c.enabled) << c.answered << c.misses << c.tick;
        EXPECT_EQ(modem->probe.address.to_string(), "192.168.100.1");
        EXPECT_TRUE(modem->probe.system_echo);
        EXPECT_EQ(modem->probe.hop_distance, 2);
        EXPECT_TRUE(modem->probe.tcp);
        EXPECT_EQ(modem->name, "Modem");
        EXPECT_EQ(modem->evidence, "web_page");
    }
    // A modem met off the path (no hop distance) is not asked with a TTL-limited echo.
    edit([](LocalHopState& h) { h.result = with_modem(std::nullopt, false); });
    const auto guessed = schedule(home(), 1, start + 1s);
    ASSERT_TRUE(guessed);
    EXPECT_FALSE(guessed->probe.system_echo);
    EXPECT_FALSE(guessed->probe.tcp);
}

class FinishModemHopTest : public LocalHopScheduleTest {
protected:
    ModemHop finish(std::optional<double> latency, TargetStatus wan, TargetStatus gateway, bool inconclusive = false)
    {
        TickProbeResult result;
        result.latency_ms = latency;
        result.id = "modem";
        result.label = "Modem";
        result.address = "192.168.100.1";
        result.inconclusive = inconclusive;
        TargetReading gateway_reading{"gateway", "Router", "192.168.1.1", 1.0, 0, 0, gateway, false};
        TargetReading wan_reading{"wan", "Internet (WAN)", "1.1.1.1", std::nullopt, 0, 0, wan, false};
        ScheduledModem modem{ModemProbe{}, "Modem", "web_page"};
        ++clock_ms;
        return runtime.block_on(finish_modem_hop(*engine, engine, modem, result, gateway_reading, wan_reading, {},
            Ipv4Address({192, 168, 1, 1}), idle.get_executor(), clock_ms, start + std::chrono::seconds(clock_ms)));
    }

    Runtime runtime{{.io_threads = 2, .blocking_threads = 2}};
    std::uint64_t clock_ms = 1'000;
};

TEST_F(FinishModemHopTest, FaultsFollowTheModemAndTheRouter)
{
    schedule(home(), 1, start);
    // An answering modem while the internet is down: the fault lies upstream.
    const auto upstream = finish(3.0, TargetStatus::down, TargetStatus::online);
    EXPECT_EQ(upstream.fault, ModemFault::upstream);
    EXPECT_EQ(upstream.reading.latency_ms, 3.0);
    EXPECT_EQ(upstream.reading.status, TargetStatus::online);
    EXPECT_EQ(upstream.name, "Modem");

    // One and two misses: not yet anyone's fault.
    EXPECT_EQ(finish(std::nullopt, TargetStatus::down, TargetStatus::online).fault, std::nullopt);
    EXPECT_EQ(finish(std::nullopt, TargetStatus::down, TargetStatus::online).fault, std::nullopt);
    // The third: the router's WAN link decides, and is asked (once a minute).
    const auto silent = finish(std::nullopt, TargetStatus::down, TargetStatus::online);
    EXPECT_EQ(silent.fault, ModemFault::modem_or_line);
    EXPECT_TRUE(hops().last_link_check.has_value());
    edit([](LocalHopState& h) { h.link = LinkState::up; });
    EXPECT_EQ(finish(std::nullopt, TargetStatus::down, TargetStatus::online).fault, ModemFault::modem_silent);
    edit([](LocalHopState& h) { h.link = LinkState::down; });
    EXPECT_EQ(finish(std::nullopt, TargetStatus::down, TargetStatus::online).fault, ModemFault::modem_line);

    // A router that is down itself takes the blame, and the link check is forgotten.
    EXPECT_EQ(finish(std::nullopt, TargetStatus::down, TargetStatus::down).fault, ModemFault::router);
    EXPECT_EQ(hops().link, LinkState::unknown);
    EXPECT_FALSE(hops().last_link_check.has_value());

    // The internet is up: no fault.
    EXPECT_EQ(finish(std::nullopt, TargetStatus::online, TargetStatus::online).fault, std::nullopt);
}

TEST_F(FinishModemHopTest, ReadingsCountersAndHistory)
{
    schedule(home(), 1, start);
    // Never answered and silent while the internet is up: unmeasurable, not down.
    const auto unknown = finish(std::nullopt, TargetStatus::online, TargetStatus::online);
    EXPECT_TRUE(unknown.reading.unmeasurable);
    EXPECT_EQ(unknown.reading.status, TargetStatus::degraded);
    EXPECT_EQ(unknown.reading.latency_ms, std::nullopt);

    const auto answered = finish(4.0, TargetStatus::online, TargetStatus::online);
    EXPECT_FALSE(answered.reading.unmeasurable);
    EXPECT_EQ(answered.reading.latency_ms, 4.0);
    EXPECT_EQ(answered.reading.packet_loss_pct, 50.0);
    EXPECT_TRUE(hops().modem_answered);

    // An inconclusive tick (the probe was not sent) leaves the counters and the history alone;
    // the modem is established, so it still shows the window's mean.
    const auto skipped = finish(std::nullopt, TargetStatus::online, TargetStatus::online, true);
    EXPECT_EQ(skipped.reading.latency_ms, 4.0);
    EXPECT_EQ(hops().modem_misses, 0u);
    const auto history = runtime.block_on(engine->histories.copy()).at("modem");
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(engine->rtt_windows.with([](auto& w) { return w.at("modem").samples.size(); }), 1u);
}

} // namespace
} // namespace vessa::monitor
