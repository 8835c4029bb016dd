// The monitor tick from the lab's client, with real echoes, connects and lookups, against
// conditions whose truth the lab sets: delays on the lines, an internet cut and restored, a
// resolver gone silent with expired cache entries, a host that drops echoes but serves TCP, and
// a modem between the router and the provider; and the same readings through the ICMP helper as
// through datagram sockets.
#include "core/monitor/monitor_tick.hpp"

#include <chrono>
#include <fstream>
#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "core/localhop/local_hop_state.hpp"
#include "core/monitor/health_score.hpp"
#include "core/monitor/history_commands.hpp"
#include "core/monitor/wan_follower.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/ping/icmp_client.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/link_impairer.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/tcp_listener.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/installed_broker.hpp"
#include "tests/support/load_allowance.hpp"

namespace vessa::monitor {
namespace {

using namespace std::chrono_literals;
using lab::LabNetwork;
using settings::ServiceTarget;

using MonitorTickLabTest = lab::LabTest;

class RecordingSink final : public events::EventSink {
public:
    void emit_metrics(const VessaMetrics& metrics) override
    {
        std::lock_guard lock(mutex_);
        metrics_.push_back(metrics);
    }
    void emit_tool_event(const ToolEvent&) override {}

    std::vector<VessaMetrics> all() const
    {
        std::lock_guard lock(mutex_);
        return metrics_;
    }
    VessaMetrics last() const
    {
        std::lock_guard lock(mutex_);
        return metrics_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<VessaMetrics> metrics_;
};

net::NetworkInterfaceInfo client_interface()
{
    net::NetworkInterfaceInfo info;
    info.name = "eth0";
    info.description = "lab client";
    info.local_ip = "192.168.1.100";
    info.gateway_ip = "192.168.1.1";
    return info;
}

ServiceTarget target(std::string id, std::string host, settings::ProbeMethod method = settings::ProbeMethod::icmp,
    std::string group = "General")
{
    return ServiceTarget{id, id + " label", std::move(host), true, std::move(group), method};
}

// A monitor of the lab's client (run with the client's mounts, so lookups ask the lab's resolver):
// its own runtime and engine, with the local-hop analysis held back
// (its runs would add probes of their own) unless a test seeds a modem.
struct ClientMonitor {
    explicit ClientMonitor(std::vector<ServiceTarget> targets, settings::AppSettings settings = {})
    {
        state::EngineStateInputs inputs;
        inputs.settings = std::move(settings);
        inputs.network_interface = client_interface();
        auto icmp = IcmpClient::create(runtime.executor(), platform::IcmpFamily::v4);
        if (icmp) {
            inputs.icmp_v4 = *icmp;
        }
        engine = state::make_engine_state(std::move(inputs));
        runtime.block_on(engine->targets.replace(std::move(targets)));
        engine->local_hop.with([](localhop::LocalHopState& hops) {
            hops = localhop::reset_local_hop(localhop::network_key(client_interface()));
            hops.last_run = MonotonicClock::now();
            hops.last_hourly = hops.last_run;
        });
    }

    // One tick; its error text, if any.
    std::optional<std::string> tick()
    {
        ++counter;
        return runtime.block_on(monitor_tick(engine, sink, 0x1200, counter, waits));
    }

    VessaMetrics ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(tick(), std::nullopt);
        }
        return sink->last();
    }

    Runtime runtime{{.io_threads = 2, .blocking_threads = 16}};
    std::shared_ptr<state::EngineState> engine;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::uint16_t counter = 0;
    TickWaits waits;
};

// A wait for every probe that no crowded machine reaches, for cases that read answers rather than
// the monitor's own time-outs: an echo a loaded machine delivers a second late is still an echo.
constexpr std::chrono::milliseconds kPatientWait{5'000};

const TargetReading* reading_of(const VessaMetrics& metrics, const std::string& id)
{
    for (const auto& reading : metrics.targets) {
        if (reading.id == id) {
            return &reading;
        }
    }
    return nullptr;
}

TEST_F(MonitorTickLabTest, ReadingsFollowTheDelaysOfTheLines)
{
    auto topology = lab::home_topology();
    // 10 ms each way on the provider line: every internet round trip takes at least 20 ms.
    topology.link("line").impairment = lab::Impairment{.a_to_b = {.delay = 10ms}, .b_to_a = {.delay = 10ms}};
    LabNetwork lab(topology);
    lab.run_in_with_mounts("client", [] {
        ClientMonitor monitor({target("docs", "192.0.2.10"), target("zeta", "198.51.100.20"), target("alpha", "192.0.2.11")});
        monitor.waits.least = kPatientWait;
        const VessaMetrics metrics = monitor.ticks(5);

        EXPECT_EQ(monitor.sink->all().size(), 5u);
        EXPECT_EQ(metrics.gateway.ip, "192.168.1.1");
        // Every echo is answered, so neither is down; a busy machine's scheduling can add enough jitter to
        // call a line degraded, so that is not asserted here.
        ASSERT_TRUE(metrics.gateway.latency_ms);
        EXPECT_NE(metrics.gateway.status, TargetStatus::down);
        ASSERT_TRUE(metrics.wan.latency_ms);
        EXPECT_GE(*metrics.wan.latency_ms, 20.0);
        EXPECT_NE(metrics.wan.status, TargetStatus::down);
        EXPECT_TRUE(metrics.wan.ip == "1.1.1.1" || metrics.wan.ip == "8.8.8.8" || metrics.wan.ip == "9.9.9.9") << metrics.wan.ip;
        EXPECT_EQ(metrics.wan.packet_loss_pct, 0.0);
        // The active target is "wan" until the user picks another; its score is the metrics' score.
        EXPECT_EQ(metrics.active_target.id, "wan");
        EXPECT_EQ(metrics.vessa_score, compute_score({}, metrics.wan.latency_ms, metrics.wan.jitter_ms, 0.0));
        EXPECT_EQ(metrics.router_kind, RouterKind::lan);
        EXPECT_FALSE(metrics.modem.has_value());
        EXPECT_FALSE(metrics.vpn.has_value());

        // Sorted by label, whatever the list's order.
        ASSERT_EQ(metrics.targets.size(), 3u);
        EXPECT_EQ(metrics.targets[0].id, "alpha");
        EXPECT_EQ(metrics.targets[1].id, "docs");
        EXPECT_EQ(metrics.targets[2].id, "zeta");
        for (const auto& reading : metrics.targets) {
            ASSERT_TRUE(reading.latency_ms) << reading.id;
            EXPECT_GE(*reading.latency_ms, 20.0) << reading.id;
        }
        const auto history = monitor.runtime.block_on(
            history_at(*monitor.engine, "wan", *HistoryRange::from_json(json::Json("1m")), now_unix_ms()));
        ASSERT_TRUE(history.has_value());
        EXPECT_EQ(history->size(), 5u);
        for (const auto& incident : monitor.runtime.block_on(monitor.engine->incidents.copy()).entries) {
            EXPECT_NE(incident.kind, IncidentKind::packet_loss) << incident.target_id;
        }
        const auto latest = monitor.runtime.block_on(monitor.engine->readings.copy());
        EXPECT_EQ(latest.size(), 5u);  // gateway, wan and the three targets
    });
}

// A line slower than a target's 900 ms time-out: the monitor's own tick reads no answer, and a
// tick told to wait longer keeps the late one.
TEST_F(MonitorTickLabTest, ATickToldToWaitLongerKeepsAnswersPastItsOwnTimeOuts)
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = lab::Impairment{.a_to_b = {.delay = 600ms}, .b_to_a = {.delay = 600ms}};
    LabNetwork lab(topology);
    lab.run_in_with_mounts("client", [] {
        ClientMonitor monitor({target("docs", "192.0.2.10")});
        const VessaMetrics own = monitor.ticks(1);
        const auto* unanswered = reading_of(own, "docs");
        ASSERT_NE(unanswered, nullptr);
        EXPECT_FALSE(unanswered->latency_ms.has_value());

        monitor.waits.least = kPatientWait;
        const VessaMetrics patient = monitor.ticks(1);
        const auto* answered = reading_of(patient, "docs");
        ASSERT_NE(answered, nullptr);
        ASSERT_TRUE(answered->latency_ms.has_value());
        EXPECT_GE(*answered->latency_ms, 1'200.0);
    });
}

TEST_F(MonitorTickLabTest, ACutInternetIsDownFromTheThirdMissAndBackWhenRestored)
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = lab::Impairment{};
    LabNetwork lab(topology);
    lab.run_in_with_mounts("client", [&lab] {
        ClientMonitor monitor({});
        // Healthy ticks, the last of them answered. A busy machine may let the echo of one run out
        // of its tick's time; that tick counts as loss, as it would on a line that lost it.
        monitor.ticks(3);
        for (int extra = 0; extra < 10 && !monitor.sink->last().wan.latency_ms; ++extra) {
            monitor.ticks(1);
        }
        ASSERT_TRUE(monitor.sink->last().wan.latency_ms);
        const auto healthy = monitor.sink->all();
        const auto lost_while_healthy = std::ranges::count_if(healthy, [](const VessaMetrics& metrics) {
            return !metrics.wan.latency_ms;
        });
        const auto incidents_before = monitor.runtime.block_on(monitor.engine->incidents.copy()).entries.size();

        lab.impairment("line").set({.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}});
        std::vector<TargetStatus> wan_statuses;
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t began = now_unix_ms();
            const auto metrics = monitor.ticks(1);
            const std::uint64_t ended = now_unix_ms();
            // The lost echoes held the tick to its deadline, most of a second after it began; its
            // sample still carries the time the tick began, so lossy ticks sit one interval apart on
            // the timeline like any other. A stamp taken when the probes ended would leave next to
            // nothing of the tick after it, however long a busy machine made the tick.
            const auto stamped = monitor.runtime.block_on([](state::EngineState& engine) -> boost::asio::awaitable<std::uint64_t> {
                auto histories = co_await engine.histories.lock();
                const auto& history = histories->at("wan");
                co_return history[history.size() - 1].timestamp_ms;
            }(*monitor.engine));
            EXPECT_GE(ended - began, 500u) << i;
            EXPECT_GE(stamped, began) << i;
            EXPECT_GE(ended - stamped, 500u) << i << ": stamped " << stamped - began << " ms into a tick of "
                                             << ended - began << " ms";
            wan_statuses.push_back(metrics.wan.status);
            EXPECT_NE(metrics.gateway.status, TargetStatus::down) << i;
            if (metrics.wan.status == TargetStatus::down) {
                // While the internet is cut the score is nil and no old latency is shown.
                EXPECT_EQ(metrics.vessa_score.score, 0) << i;
                EXPECT_EQ(metrics.wan.latency_ms, std::nullopt) << i;
            }
        }
        EXPECT_EQ(wan_statuses,
            (std::vector{TargetStatus::degraded, TargetStatus::degraded, TargetStatus::down, TargetStatus::down}));
        EXPECT_EQ(monitor.engine->wan_misses.load(), 4u);
        // The loss crossed ten times its limit on the first lost probe: one incident, not one per
        // tick; none of its own when an echo the healthy ticks lost had already opened it.
        const auto incidents = monitor.runtime.block_on(monitor.engine->incidents.copy()).entries;
        ASSERT_FALSE(incidents.empty());
        if (lost_while_healthy == 0) {
            EXPECT_EQ(incidents_before, 0u);
            EXPECT_EQ(incidents.size(), 1u);
        } else {
            EXPECT_LE(incidents.size() - incidents_before, 1u);
        }
        EXPECT_EQ(incidents.back().target_id, "wan");
        EXPECT_EQ(incidents.back().kind, IncidentKind::packet_loss);
        // After the misses the internet probe escalated: time-outs grew past the 900 ms floor.
        const auto wan_window = monitor.engine->rtt_windows.with([](auto& windows) { return windows.at("wan"); });
        EXPECT_EQ(wan_window.misses, 4u);
        EXPECT_FALSE(wan_window.samples.empty());

        lab.impairment("line").set({});
        const auto restored = monitor.ticks(1);
        ASSERT_TRUE(restored.wan.latency_ms.has_value());
        EXPECT_EQ(monitor.engine->wan_misses.load(), 0u);
        EXPECT_NE(restored.wan.status, TargetStatus::down);
        // The cut's ticks are an outage, not loss: the first answer after it reads only what the
        // healthy ticks lost (none, unless a busy machine made them lose an echo).
        EXPECT_EQ(restored.wan.packet_loss_pct,
            100.0 * static_cast<double>(lost_while_healthy) / static_cast<double>(healthy.size() + 1));
    });
}

// The internet reading follows one address: when that address stops answering echoes while the
// others answer, the reading moves to another and shows no loss and logs no incident.
TEST_F(MonitorTickLabTest, ASilencedPublicAddressShowsNoLoss)
{
    LabNetwork lab;
    lab.run_in_with_mounts("client", [&lab] {
        ClientMonitor monitor({});
        const auto before = monitor.ticks(3);
        EXPECT_EQ(before.wan.ip, "1.1.1.1");

        const std::string rules = ::testing::TempDir() + "/silence-cloudflare.nft";
        {
            std::ofstream file(rules);
            file << lab::drop_echo_requests;
        }
        ASSERT_EQ(lab.run_program("cloudflare", {"nft", "-f", rules}).exit_code, 0);
        std::vector<std::string> addresses;
        for (int i = 0; i < 10; ++i) {
            const auto metrics = monitor.ticks(1);
            addresses.push_back(metrics.wan.ip);
            EXPECT_EQ(metrics.wan.packet_loss_pct, 0.0) << i;
            EXPECT_NE(metrics.wan.status, TargetStatus::down) << i;
            EXPECT_TRUE(metrics.wan.latency_ms.has_value()) << i;
        }
        // It moved once, to the next address, and stays there.
        EXPECT_EQ(addresses.back(), "8.8.8.8");
        EXPECT_EQ(std::ranges::count(addresses, "8.8.8.8"), static_cast<std::ptrdiff_t>(10 - (kSilentTicks - 1)));
        EXPECT_TRUE(monitor.runtime.block_on(monitor.engine->incidents.copy()).entries.empty());
    });
}

// Under loss on the user's own line the internet reading shows that loss (keeping the best of
// three echoes hid nearly all of it), and the loop keeps one tick a second although lost echoes
// never answer: a probe that has not answered by the tick's deadline is lost for its tick.
TEST_F(MonitorTickLabTest, LossOnTheLineShowsAndTicksKeepTheirPace)
{
    auto topology = lab::home_topology();
    // About 10 % of round trips lost on the provider line.
    topology.link("line").impairment =
        lab::Impairment{.a_to_b = {.loss = 0.05}, .b_to_a = {.loss = 0.05}, .seed = 32};
    LabNetwork lab(topology);
    lab.run_in_with_mounts("client", [] {
        ClientMonitor monitor({});
        start_monitor_loop(monitor.runtime.executor(), monitor.engine, monitor.sink);
        const auto wan_samples = [&monitor] {
            return monitor.runtime.block_on([](state::EngineState& engine) -> boost::asio::awaitable<std::vector<state::Sample>> {
                auto histories = co_await engine.histories.lock();
                std::vector<state::Sample> samples;
                if (const auto wan = histories->find("wan"); wan != histories->end()) {
                    wan->second.for_each([&samples](const state::Sample& sample) { samples.push_back(sample); });
                }
                co_return samples;
            }(*monitor.engine));
        };
        // Forty ticks, however long a busy machine takes over them.
        ASSERT_TRUE(test::eventually([&] { return wan_samples().size() >= 40; }, 120s));
        const auto samples = wan_samples();
        const auto metrics = monitor.sink->all();

        const auto lost = static_cast<std::size_t>(std::ranges::count_if(samples, [](const state::Sample& sample) {
            return !sample.latency_ms;
        }));
        const double loss = 100.0 * static_cast<double>(lost) / static_cast<double>(samples.size());
        EXPECT_GE(loss, 2.5) << lost << " of " << samples.size();
        EXPECT_LE(loss, 25.0) << lost << " of " << samples.size();

        // A sample carries its tick's start, and the next tick starts on the loop's grid a second
        // later, or later when the tick ran over. Waiting out every lost echo's time-out made ticks
        // of 1.5 to 3 s, so the tick after a loss came late. A busy machine runs ticks late as well,
        // but those that lost an echo no more than the others: the gaps after either are alike.
        std::vector<double> after_lost;
        std::vector<double> after_answered;
        for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
            const auto gap = static_cast<double>(samples[i + 1].timestamp_ms - samples[i].timestamp_ms);
            (samples[i].latency_ms ? after_answered : after_lost).push_back(gap);
        }
        const auto median = [](std::vector<double> values) {
            std::ranges::sort(values);
            return values[values.size() / 2];
        };
        ASSERT_FALSE(after_lost.empty());
        ASSERT_FALSE(after_answered.empty());
        EXPECT_LT(median(after_lost), median(after_answered) + 400.0)
            << "a tick that lost an echo held the loop past its deadline";
        // One address labels the reading throughout.
        for (const auto& tick : metrics) {
            EXPECT_EQ(tick.wan.ip, metrics.front().wan.ip);
        }
    });
}

TEST_F(MonitorTickLabTest, ASilentResolverWithExpiredEntriesDoesNotStallTheTick)
{
    LabNetwork lab;
    std::vector<std::string> zone;
    std::vector<ServiceTarget> targets;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "svc" + std::to_string(i) + ".lab.test";
        zone.push_back(name + ". 300 IN A 198.51.100." + std::to_string(30 + i));
        targets.push_back(target("svc" + std::to_string(i), name));
    }
    auto& dns = lab.start_server<lab::FakeDnsServer>("router", "192.168.1.1", zone);
    lab.run_in_with_mounts("client", [&] {
        ClientMonitor monitor(targets);
        // A lookup slower than the tick's wait still lands in the cache for a later tick.
        const auto all_resolved = [](const VessaMetrics& metrics) {
            for (int i = 0; i < 8; ++i) {
                const auto* reading = reading_of(metrics, "svc" + std::to_string(i));
                if (reading == nullptr || reading->ip != "198.51.100." + std::to_string(30 + i)) {
                    return false;
                }
            }
            return true;
        };
        bool resolved = false;
        for (int i = 0; i < 10 && !resolved; ++i) {
            resolved = all_resolved(monitor.ticks(1));
        }
        ASSERT_TRUE(resolved);

        // DNS goes silent and every cache entry is past its 300 s.
        for (int i = 0; i < 8; ++i) {
            dns.set_silent("svc" + std::to_string(i) + ".lab.test.", true);
        }
        monitor.runtime.block_on([](state::EngineState& engine) -> boost::asio::awaitable<void> {
            auto cache = co_await engine.resolve_cache.lock();
            for (auto& [host, entry] : *cache) {
                entry.resolved_at -= std::chrono::seconds(400);
            }
        }(*monitor.engine));

        for (int round = 0; round < 2; ++round) {
            const Instant started = MonotonicClock::now();
            const auto metrics = monitor.ticks(1);
            const auto took = MonotonicClock::now() - started;
            // A tick that waited for even one of the lookups would wait out the resolver's retries
            // (glibc: twice 5 s); eight one after another, over a minute.
            EXPECT_LT(took, 10s) << "round " << round;
            for (int i = 0; i < 8; ++i) {
                const auto* reading = reading_of(metrics, "svc" + std::to_string(i));
                ASSERT_NE(reading, nullptr);
                EXPECT_EQ(reading->ip, "198.51.100." + std::to_string(30 + i)) << "the cached address is probed";
                EXPECT_TRUE(reading->latency_ms.has_value());
            }
        }
        // Answer the retries of the lookups still out, so the runtime's pool can wind down.
        for (int i = 0; i < 8; ++i) {
            dns.set_silent("svc" + std::to_string(i) + ".lab.test.", false);
        }
    });
}

TEST_F(MonitorTickLabTest, HiddenGroupsAreProbedOnlyWhileOneOfTheirTargetsIsActive)
{
    LabNetwork lab;
    lab.run_in_with_mounts("client", [] {
        settings::AppSettings settings;
        settings.hidden_groups = {"Games"};
        ClientMonitor monitor({target("shown", "192.0.2.20"), target("hidden", "192.0.2.21", settings::ProbeMethod::icmp, "Games")},
            settings);
        const auto before = monitor.ticks(2);
        ASSERT_EQ(before.targets.size(), 1u);
        EXPECT_EQ(before.targets[0].id, "shown");
        const auto unprobed = monitor.runtime.block_on(
            history_at(*monitor.engine, "hidden", *HistoryRange::from_json(json::Json("1m")), now_unix_ms()));
        EXPECT_FALSE(unprobed.has_value());  // never probed, so it has no history at all

        monitor.runtime.block_on(set_active_target(monitor.engine, "hidden"));
        const auto active = monitor.ticks(1);
        ASSERT_EQ(active.targets.size(), 2u);
        EXPECT_EQ(active.active_target.id, "hidden");
        ASSERT_TRUE(active.active_target.latency_ms);
        EXPECT_EQ(active.vessa_score, compute_score({}, active.active_target.latency_ms, active.active_target.jitter_ms,
            active.active_target.packet_loss_pct));

        // An active id that names nothing probed falls back to "wan".
        monitor.runtime.block_on(set_active_target(monitor.engine, "nobody"));
        const auto fallback = monitor.ticks(1);
        EXPECT_EQ(fallback.active_target.id, "wan");
        EXPECT_EQ(fallback.targets.size(), 1u);
    });
}

TEST_F(MonitorTickLabTest, EchoFilteringHostsAreReachedOverTcp)
{
    auto topology = lab::home_topology();
    topology.node("docs").nftables = lab::drop_echo_requests;
    topology.node("cloudflare").nftables = lab::drop_echo_requests;
    topology.node("google").nftables = lab::drop_echo_requests;
    topology.node("quad9").nftables = lab::drop_echo_requests;
    // 5 ms each way: the internet's TCP answers are slow enough to count.
    topology.link("line").impairment = lab::Impairment{.a_to_b = {.delay = 5ms}, .b_to_a = {.delay = 5ms}};
    LabNetwork lab(topology);
    lab.start_server<lab::TcpListener>("docs", "192.0.2.30", 443, false);
    lab.start_server<lab::TcpListener>("cloudflare", "1.1.1.1", 443, false);
    lab.start_server<lab::TcpListener>("google", "8.8.8.8", 443, false);
    lab.run_in_with_mounts("client", [] {
        ClientMonitor monitor({target("filtered", "192.0.2.30", settings::ProbeMethod::automatic)});
        // The first tick's internet probe sends only echoes; from the second on it escalates.
        const auto first = monitor.ticks(1);
        EXPECT_FALSE(first.wan.latency_ms.has_value());
        const auto second = monitor.ticks(1);
        ASSERT_TRUE(second.wan.latency_ms.has_value());
        EXPECT_GE(*second.wan.latency_ms, 10.0);
        EXPECT_EQ(monitor.runtime.block_on(monitor.engine->miss_counts.copy()).at("wan"), 2u);

        // The "auto" target tries echoes alone until five have gone unanswered, then adds TCP.
        monitor.ticks(3);
        const auto fifth = monitor.sink->last();
        EXPECT_FALSE(reading_of(fifth, "filtered")->latency_ms.has_value());
        EXPECT_EQ(monitor.runtime.block_on(monitor.engine->miss_counts.copy()).at("filtered"), 5u);
        const auto sixth = monitor.ticks(1);
        ASSERT_TRUE(reading_of(sixth, "filtered")->latency_ms.has_value());
        EXPECT_GE(*reading_of(sixth, "filtered")->latency_ms, 10.0);
    });
}

// Where the client allows no ICMP datagram sockets and holds no CAP_NET_RAW, the monitor's echoes
// (the echo client's and the hop pair's handles) go through the ICMP helper, and read what they
// read through datagram sockets on the same lines.
TEST_F(MonitorTickLabTest, ReadingsThroughTheIcmpHelperAreThoseOfDatagramSockets)
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = lab::Impairment{.a_to_b = {.delay = 10ms}, .b_to_a = {.delay = 10ms}};
    LabNetwork lab(topology);
    struct Readings {
        bool icmp = false;
        std::string gateway;
        std::string wan;
        std::vector<double> wan_latencies;
        std::vector<double> target_latencies;
    };
    const auto watch = [] {
        ClientMonitor monitor({target("docs", "192.0.2.10")});
        Readings readings;
        readings.icmp = monitor.engine->icmp_v4 != nullptr;
        for (int tick = 0; tick < 6; ++tick) {
            const VessaMetrics metrics = monitor.ticks(1);
            readings.gateway = metrics.gateway.ip;
            readings.wan = metrics.wan.ip;
            if (metrics.wan.latency_ms) {
                readings.wan_latencies.push_back(*metrics.wan.latency_ms);
            }
            if (const auto* docs = reading_of(metrics, "docs"); docs && docs->latency_ms) {
                readings.target_latencies.push_back(*docs->latency_ms);
            }
        }
        return readings;
    };
    const auto [datagram, brokered] = lab.run_in_with_mounts("client", [&watch] {
        EXPECT_TRUE(testing::drop_net_raw());
        Readings datagram = watch();
        EXPECT_TRUE(std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "1 0");
        test::InstalledBroker broker;
        Readings brokered = watch();
        EXPECT_EQ(broker.broker().helper_runs(), 1U);
        return std::pair(std::move(datagram), std::move(brokered));
    });
    const auto median = [](std::vector<double> values) {
        std::ranges::sort(values);
        return values.empty() ? -1.0 : values[values.size() / 2];
    };
    for (const Readings* readings : {&datagram, &brokered}) {
        EXPECT_TRUE(readings->icmp);
        EXPECT_EQ(readings->gateway, "192.168.1.1");
        // A busy machine may let an echo of a tick run out of time; most come back.
        EXPECT_GE(readings->wan_latencies.size(), 4U);
        EXPECT_GE(readings->target_latencies.size(), 4U);
        EXPECT_GE(median(readings->wan_latencies), 20.0);
        EXPECT_GE(median(readings->target_latencies), 20.0);
    }
    for (const Readings* readings : {&datagram, &brokered}) {
        EXPECT_TRUE(readings->wan == "1.1.1.1" || readings->wan == "8.8.8.8" || readings->wan == "9.9.9.9") << readings->wan;
    }
    EXPECT_NEAR(median(brokered.wan_latencies), median(datagram.wan_latencies), test::kLoadAllowanceMs);
    EXPECT_NEAR(median(brokered.target_latencies), median(datagram.target_latencies), test::kLoadAllowanceMs);
}

TEST_F(MonitorTickLabTest, AModemAtItsAddressIsProbedAndBlamesUpstreamWhenTheLineIsCut)
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = lab::Impairment{};
    LabNetwork lab(topology);
    lab.run_in_with_mounts("client", [&lab] {
        ClientMonitor monitor({});
        // What an earlier analysis found: the modem two hops out, answering the walk.
        monitor.engine->local_hop.with([](localhop::LocalHopState& hops) {
            hops.result = localhop::LocalHopResult{
                localhop::ModemCandidate{"192.168.100.1", "Lab Modem", "web_page", 2, false}, false};
        });
        monitor.waits.least = kPatientWait;
        const auto healthy = monitor.ticks(2);
        ASSERT_TRUE(healthy.modem.has_value());
        EXPECT_EQ(healthy.modem->reading.id, "modem");
        EXPECT_EQ(healthy.modem->reading.ip, "192.168.100.1");
        EXPECT_TRUE(healthy.modem->reading.latency_ms.has_value());
        EXPECT_EQ(healthy.modem->name, "Lab Modem");
        EXPECT_EQ(healthy.modem->evidence, "web_page");
        EXPECT_FALSE(healthy.modem->fault.has_value());

        lab.impairment("line").set({.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}});
        const auto cut = monitor.ticks(3);
        EXPECT_EQ(cut.wan.status, TargetStatus::down);
        ASSERT_TRUE(cut.modem.has_value());
        EXPECT_TRUE(cut.modem->reading.latency_ms.has_value());
        EXPECT_EQ(cut.modem->fault, ModemFault::upstream);
        EXPECT_TRUE(monitor.engine->local_hop.with([](const localhop::LocalHopState& hops) { return hops.modem_answered; }));
    });
}

} // namespace
} // namespace vessa::monitor
