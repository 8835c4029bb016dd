// The path-loss trace across the lab's chain (client → home router → modem → provider → internet):
// per-hop loss and round trips against the impairments the lab was given, a router that keeps the
// kernel's ICMP rate limit, a path that goes silent, and how rounds are cut.
#include "core/mtr/mtr_task.hpp"

#include <cmath>
#include <mutex>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

namespace vessa::mtr {
namespace {

using namespace std::chrono_literals;
using json::Json;
using lab::LabNetwork;
using LabMtrTest = lab::LabTest;

// Fast enough for a test to gather hundreds of rounds; the echo time-out stays well above the
// lab's longest round trip.
constexpr MtrPacing kFastPacing{.echo_timeout = 150ms, .hop_interval = 0ms, .round_interval = 40ms, .pause_slice = 10ms};
// For traces where the count of answers matters more than the pace: no pause, and an echo
// time-out far beyond what an answering hop needs however busy the machine, so an answer is never
// taken for silence. Each echo that gets no answer waits it out.
constexpr MtrPacing kPatientPacing{.echo_timeout = 1'000ms, .hop_interval = 0ms, .round_interval = 0ms, .pause_slice = 10ms};

// Keeps every message; stops the trace once round `rounds` + 1 has begun, so that the last update
// of round `rounds` holds the statistics of exactly that many rounds.
class Recorder {
public:
    explicit Recorder(std::uint32_t rounds) : rounds_(rounds) {}

    MtrSink sink()
    {
        return MtrSink{[this](const Json& message) {
                           std::lock_guard lock(mutex_);
                           messages_.push_back(message);
                           if (message["event"] == "update" && message["round"].get<std::uint32_t>() > rounds_) {
                               cancel_.cancel();
                           }
                           return true;
                       },
            cancel_};
    }
    std::vector<Json> messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // The updates of one round, in order.
    std::vector<Json> updates_of(std::uint32_t round) const
    {
        std::vector<Json> found;
        for (const auto& message : messages()) {
            if (message["event"] == "update" && message["round"] == round) {
                found.push_back(message);
            }
        }
        return found;
    }

private:
    std::uint32_t rounds_;
    CancelFlag cancel_;
    mutable std::mutex mutex_;
    std::vector<Json> messages_;
};

void trace_from_client(LabNetwork& network, Recorder& recorder, std::string host, MtrPacing pacing)
{
    // The client's resolver: it knows no hop names, and says so at once.
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", std::vector<std::string>{});
    network.run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
        auto engine = state::make_engine_state({});
        runtime.block_on(mtr_task(MtrTrace{engine, std::move(host), recorder.sink(), pacing}));
    });
}

TEST_F(LabMtrTest, PerHopLossAndRoundTripsMatchTheImpairedLinks)
{
    auto topology = lab::home_topology();
    // One-way delays: lan 1 ms, uplink 2 ms, line 5 ms; 10 % of the requests die on the line.
    topology.link("lan").impairment = lab::Impairment{.a_to_b = {.delay = 1ms}, .b_to_a = {.delay = 1ms}, .seed = 7};
    topology.link("uplink").impairment = lab::Impairment{.a_to_b = {.delay = 2ms}, .b_to_a = {.delay = 2ms}, .seed = 8};
    topology.link("line").impairment =
        lab::Impairment{.a_to_b = {.delay = 5ms, .loss = 0.10}, .b_to_a = {.delay = 5ms}, .seed = 9};
    LabNetwork network(topology);

    constexpr std::uint32_t rounds = 150;
    Recorder recorder(rounds);
    trace_from_client(network, recorder, "1.1.1.1", kFastPacing);

    const auto last_round = recorder.updates_of(rounds);
    ASSERT_FALSE(last_round.empty());
    const Json& final_update = last_round.back();
    const Json& hops = final_update["hops"];
    ASSERT_EQ(hops.size(), 6U);
    const std::vector<std::string> addresses{"192.168.1.1", "192.168.100.1", "100.64.0.1", "10.255.0.1", "198.18.0.1",
        "1.1.1.1"};
    const std::vector<double> loss_truth{0, 0, 10, 10, 10, 10};
    const std::vector<double> rtt_truth{2, 6, 16, 16, 16, 16};
    for (std::size_t index = 0; index < hops.size(); ++index) {
        const Json& hop = hops[index];
        SCOPED_TRACE(hop.dump());
        EXPECT_EQ(hop["ip"], addresses[index]);
        EXPECT_EQ(hop["sent"], rounds);
        // 150 probes at 10 %: the standard error is 2.4 points. A reply that a busy machine reads after
        // its probe's time-out also counts as lost, so only the lower side is tight.
        EXPECT_GE(hop["lossPct"].get<double>(), loss_truth[index] - 7.5);
        EXPECT_LE(hop["lossPct"].get<double>(), loss_truth[index] + 25.0);
        // Round trips are whole milliseconds, rounded down; how close they come is the benchmark's
        // question. A later answer than its echo's time-out is no answer.
        EXPECT_GE(hop["avgMs"].get<double>(), rtt_truth[index] - 1.5);
        EXPECT_LE(hop["avgMs"].get<double>(), static_cast<double>(kFastPacing.echo_timeout.count()));
        EXPECT_EQ(hop["reached"], index == 5);
    }
    EXPECT_EQ(final_update["reached"], true);
    // Whether the sampled loss at the destination reaches the 10 % mark is chance; the clean home
    // hops are never blamed.
    if (final_update["verdict"]["kind"] == "loss_from") {
        EXPECT_GE(final_update["verdict"]["hop"], 3);
    }

    const auto messages = recorder.messages();
    EXPECT_EQ(messages.front(), (Json{{"event", "started"}, {"host", "1.1.1.1"}, {"ip", "1.1.1.1"}}));
    EXPECT_EQ(messages.back()["event"], "finished");
    EXPECT_EQ(messages.back()["cancelled"], true);
    EXPECT_EQ(messages.back()["rounds"], rounds + 1);
}

TEST_F(LabMtrTest, ARateLimitedRouterIsNotBlamedForLossTheDestinationDoesNotShow)
{
    auto topology = lab::home_topology();
    topology.node("isp1").icmp_ratelimit_off = false;
    LabNetwork network(topology);
    // The kernel's limit, with one token a minute instead of a second: the router answers its
    // first few probes and then nothing, whatever the pace of the rounds, so the echoes can wait
    // as long as a busy machine needs for every other hop's answer.
    const auto limit = network.run_program("isp1", {"sysctl", "-w", "net.ipv4.icmp_ratelimit=60000"});
    ASSERT_EQ(limit.exit_code, 0) << limit.output;

    constexpr std::uint32_t rounds = 20;
    Recorder recorder(rounds);
    trace_from_client(network, recorder, "1.1.1.1", kPatientPacing);

    const auto last_round = recorder.updates_of(rounds);
    ASSERT_FALSE(last_round.empty());
    const Json& final_update = last_round.back();
    const Json& hops = final_update["hops"];
    ASSERT_EQ(hops.size(), 6U);
    SCOPED_TRACE(final_update.dump());
    // The router answers only what its token bucket allows.
    EXPECT_EQ(hops[2]["ip"], "100.64.0.1");
    EXPECT_GE(hops[2]["lossPct"].get<double>(), 30);
    for (const std::size_t index : {0, 1, 3, 4, 5}) {
        EXPECT_EQ(hops[index]["lossPct"], 0.0);
    }
    EXPECT_NE(final_update["verdict"]["kind"], "loss_from");
    EXPECT_EQ(final_update["verdict"]["kind"], "ok");
}

TEST_F(LabMtrTest, APathSilentAfterTtl4IsCutAfterEightSilentHopsThenThreePastTheLastAnswer)
{
    auto topology = lab::home_topology();
    // "internet" (TTL 5) neither answers nor forwards echoes: everything from TTL 5 on is silent.
    topology.node("internet").nftables =
        "table inet vessa_lab {\n"
        "  chain output { type filter hook output priority 0; policy accept; icmp type time-exceeded drop; }\n"
        "  chain forward { type filter hook forward priority 0; policy accept; icmp type echo-request drop; }\n"
        "}\n";
    LabNetwork network(topology);

    constexpr std::uint32_t rounds = 4;
    Recorder recorder(rounds);
    // Seventeen silent hops in all, each waiting out its time-out.
    trace_from_client(network, recorder, "1.1.1.1", kPatientPacing);

    const auto first = recorder.updates_of(1);
    ASSERT_EQ(first.size(), 12U) << "4 answering hops and 8 silent ones";
    for (std::size_t index = 0; index < first.size(); ++index) {
        EXPECT_EQ(first[index]["hops"].size(), index + 1);
        EXPECT_EQ(first[index]["verdict"]["kind"], "collecting");
    }
    for (std::uint32_t round = 2; round <= rounds; ++round) {
        const auto updates = recorder.updates_of(round);
        ASSERT_EQ(updates.size(), 7U) << "round " << round << " probes TTL 1 to 4 + 3";
        EXPECT_EQ(updates.back()["hops"].size(), 12U) << "rows from the first round stay";
        EXPECT_EQ(updates.back()["hops"][6]["sent"], round);
        EXPECT_EQ(updates.back()["hops"][7]["sent"], 1);
        EXPECT_EQ(updates.back()["reached"], false);
    }
    EXPECT_EQ(recorder.updates_of(3).back()["verdict"]["kind"], "collecting");
    EXPECT_EQ(recorder.updates_of(4).front()["verdict"], (Json{{"kind", "destination_silent"}, {"hop", 4}}));
}

TEST_F(LabMtrTest, EveryRoundStopsAtTheDestination)
{
    LabNetwork network;
    constexpr std::uint32_t rounds = 3;
    Recorder recorder(rounds);
    trace_from_client(network, recorder, "1.1.1.1", kPatientPacing);
    for (std::uint32_t round = 1; round <= rounds; ++round) {
        const auto updates = recorder.updates_of(round);
        ASSERT_EQ(updates.size(), 6U);
        for (const auto& update : updates) {
            EXPECT_EQ(update["round"], round);
            EXPECT_EQ(update["verdict"]["kind"], "collecting");
        }
        EXPECT_EQ(updates.back()["hops"].size(), 6U);
        EXPECT_EQ(updates.back()["hops"][5]["reached"], true);
    }
}

} // namespace
} // namespace vessa::mtr
