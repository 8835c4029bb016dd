#include "core/monitor/incident_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/settings/score_criteria.hpp"

namespace vessa::monitor {
namespace {

const settings::Thresholds kLimits = settings::score_thresholds({settings::ScoreMode::standard, {}});
constexpr std::uint64_t kStart = 1'700'000'000'000;

TEST(RecordIncidentTest, ChoosesOneSpikeByPriority)
{
    struct Case {
        const char* name;
        std::optional<double> latency;
        double jitter;
        double loss;
        std::optional<IncidentKind> kind;
        IncidentDetail detail;
    };
    const Case cases[] = {
        {"loss_over_ten_limits", 20.0, 0, 20.1, IncidentKind::packet_loss, {IncidentDetail::Kind::loss_spike, 20.1}},
        {"loss_at_ten_limits", 20.0, 0, 20, std::nullopt, {}},
        {"loss_beats_jitter", 20.0, 90, 50, IncidentKind::packet_loss, {IncidentDetail::Kind::loss_spike, 50}},
        {"jitter_over_limit_times_8_3", 20.0, 80.5, 0, IncidentKind::high_jitter, {IncidentDetail::Kind::jitter_spike, 80.5}},
        {"jitter_at_limit_times_8_3", 20.0, 80, 0, std::nullopt, {}},
        {"latency_over_bad", 300.5, 0, 0, IncidentKind::high_latency, {IncidentDetail::Kind::latency_spike, 300.5}},
        {"latency_at_bad", 300.0, 0, 0, std::nullopt, {}},
        {"unanswered_never_latency", std::nullopt, 0, 10, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        IncidentLog log;
        record_incident(log, "wan", "Internet (WAN)", c.latency, c.jitter, c.loss, kLimits, kStart);
        if (!c.kind) {
            EXPECT_TRUE(log.entries.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(log.entries.size(), 1u) << c.name;
        EXPECT_EQ(log.entries[0], (Incident{kStart, "wan", "Internet (WAN)", *c.kind, c.detail})) << c.name;
    }
}

// A tick's statistics of one target.
struct TickStats {
    std::optional<double> latency;
    double jitter = 0;
    double loss = 0;
};
const TickStats kCalm{20.0, 2, 0};
const TickStats kOutage{std::nullopt, 0, 100};
const TickStats kSlow{450.0, 2, 0};
const TickStats kJittery{20.0, 90, 0};
const TickStats kLossyAndJittery{20.0, 90, 50};

// So many seconds of the same statistics, one tick a second.
struct Stretch {
    int seconds;
    TickStats stats;
};

TEST(RecordIncidentTest, OneEntryPerEpisode)
{
    struct Case {
        const char* name;
        std::vector<Stretch> stretches;
        std::vector<std::pair<int, IncidentKind>> entries;  // second of the entry, kind
    };
    std::vector<Stretch> flapping;
    for (int i = 0; i < 20; ++i) {
        flapping.push_back({10, kOutage});
        flapping.push_back({50, kCalm});
    }
    const Case cases[] = {
        {"lasting_outage", {{26 * 60, kOutage}}, {{0, IncidentKind::packet_loss}}},
        {"recovers_for_over_a_minute_then_fails", {{100, kOutage}, {61, kCalm}, {100, kOutage}},
            {{0, IncidentKind::packet_loss}, {161, IncidentKind::packet_loss}}},
        {"seen_again_a_minute_after_last", {{100, kOutage}, {59, kCalm}, {100, kOutage}},
            {{0, IncidentKind::packet_loss}, {159, IncidentKind::packet_loss}}},
        {"seen_again_59_s_after_last", {{100, kOutage}, {58, kCalm}, {100, kOutage}}, {{0, IncidentKind::packet_loss}}},
        {"flapping_within_a_minute", flapping, {{0, IncidentKind::packet_loss}}},
        {"latency_then_jitter_are_both_recorded", {{5, kSlow}, {5, kJittery}},
            {{0, IncidentKind::high_latency}, {5, IncidentKind::high_jitter}}},
        // The jitter never went away while the loss took the entry: its episode stays open.
        {"jitter_under_loss_stays_one_episode", {{10, kJittery}, {120, kLossyAndJittery}, {120, kJittery}},
            {{0, IncidentKind::high_jitter}, {10, IncidentKind::packet_loss}}},
        // Jitter first seen under loss has no entry yet: it gets one once the loss ends.
        {"jitter_hidden_by_loss_is_recorded_after", {{10, kLossyAndJittery}, {10, kJittery}},
            {{0, IncidentKind::packet_loss}, {10, IncidentKind::high_jitter}}},
    };
    for (const auto& c : cases) {
        IncidentLog log;
        int second = 0;
        for (const auto& stretch : c.stretches) {
            for (int i = 0; i < stretch.seconds; ++i, ++second) {
                record_incident(log, "cloudflare", "Cloudflare", stretch.stats.latency, stretch.stats.jitter,
                    stretch.stats.loss, kLimits, kStart + static_cast<std::uint64_t>(second) * 1'000);
            }
        }
        std::vector<std::pair<int, IncidentKind>> entries;
        for (const auto& entry : log.entries) {
            entries.emplace_back(static_cast<int>((entry.timestamp_ms - kStart) / 1'000), entry.kind);
        }
        EXPECT_EQ(entries, c.entries) << c.name;
    }
}

TEST(RecordIncidentTest, TenTargetsDownFor26MinutesLogTenEntries)
{
    IncidentLog log;
    for (std::uint64_t second = 0; second < 26 * 60; ++second) {
        for (int target = 0; target < 10; ++target) {
            const std::string id = "svc" + std::to_string(target);
            record_incident(log, id, id, std::nullopt, 0, 100, kLimits, kStart + second * 1'000);
        }
    }
    ASSERT_EQ(log.entries.size(), 10u);
    for (int target = 0; target < 10; ++target) {
        EXPECT_EQ(log.entries[target].target_id, "svc" + std::to_string(target));
        EXPECT_EQ(log.entries[target].timestamp_ms, kStart);
    }
}

TEST(RecordIncidentTest, AWallClockSetBackKeepsTheEpisodeOpen)
{
    IncidentLog log;
    record_incident(log, "wan", "W", std::nullopt, 0, 100, kLimits, kStart + 5'000);
    record_incident(log, "wan", "W", std::nullopt, 0, 100, kLimits, kStart);
    record_incident(log, "wan", "W", std::nullopt, 0, 100, kLimits, kStart + 59'999);
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST(RecordIncidentTest, ClearingEndsTheEpisodes)
{
    IncidentLog log;
    record_incident(log, "wan", "W", std::nullopt, 0, 100, kLimits, kStart);
    clear_incident_log(log);
    EXPECT_TRUE(log.entries.empty());
    // The outage goes on: the next tick records it again at once.
    record_incident(log, "wan", "W", std::nullopt, 0, 100, kLimits, kStart + 1'000);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].timestamp_ms, kStart + 1'000);
}

TEST(RecordIncidentTest, AFullLogDropsFromTheTargetWithTheMostEntries)
{
    struct Case {
        const char* name;
        std::vector<std::string> targets;  // the full log's entries, oldest first
        std::string recorded;
        std::string dropped;  // target of the entry that goes
        std::size_t dropped_at;  // its place in the full log
    };
    std::vector<std::string> flood{"other"};
    flood.insert(flood.end(), kIncidentLogLimit - 1, "flood");
    std::vector<std::string> tie;
    for (std::size_t i = 0; i < kIncidentLogLimit; ++i) {
        tie.push_back(i % 2 == 0 ? "b" : "a");
    }
    std::vector<std::string> distinct;
    for (std::size_t i = 0; i < kIncidentLogLimit; ++i) {
        distinct.push_back("t" + std::to_string(i));
    }
    const Case cases[] = {
        {"flooding_target_gives_way", flood, "flood", "flood", 1},
        {"flooding_target_gives_way_to_a_newcomer", flood, "new", "flood", 1},
        {"tie_drops_the_oldest_of_the_tied", tie, "a", "b", 0},
        {"one_entry_each_drops_the_oldest", distinct, "new", "t0", 0},
    };
    for (const auto& c : cases) {
        IncidentLog log;
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            log.entries.push_back(Incident{kStart + i, c.targets[i], c.targets[i], IncidentKind::packet_loss,
                {IncidentDetail::Kind::loss_spike, 100}});
        }
        auto expected = log.entries;
        ASSERT_EQ(expected[c.dropped_at].target_id, c.dropped) << c.name;
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(c.dropped_at));
        const std::uint64_t now = kStart + 3'600'000;
        expected.push_back(Incident{now, c.recorded, c.recorded, IncidentKind::packet_loss,
            {IncidentDetail::Kind::loss_spike, 100}});
        record_incident(log, c.recorded, c.recorded, std::nullopt, 0, 100, kLimits, now);
        EXPECT_EQ(log.entries, expected) << c.name;
    }
}

TEST(IncidentJsonTest, DetailTaggedByKind)
{
    const Incident spike{kStart, "wan", "Internet (WAN)", IncidentKind::high_jitter, {IncidentDetail::Kind::jitter_spike, 81.5}};
    EXPECT_EQ(json::compact(to_json(spike)),
        R"j({"timestampMs":1700000000000,"targetId":"wan","targetLabel":"Internet (WAN)","kind":"highJitter",)j"
        R"j("detail":{"kind":"jitterSpike","value":81.5}})j");
    const Incident timeout{kStart, "wan", "W", IncidentKind::packet_loss, {IncidentDetail::Kind::timeout, 0}};
    EXPECT_EQ(json::compact(to_json(timeout)["detail"]), R"({"kind":"timeout"})");
}

TEST(IncidentCsvTest, DetailTexts)
{
    const std::pair<IncidentDetail, std::string> cases[] = {
        {{IncidentDetail::Kind::loss_spike, 200.0 / 3.0}, "packet loss 66.7%"},
        {{IncidentDetail::Kind::loss_spike, 100.0}, "packet loss 100.0%"},
        {{IncidentDetail::Kind::jitter_spike, 80.04}, "jitter 80.0ms"},
        {{IncidentDetail::Kind::jitter_spike, 80.06}, "jitter 80.1ms"},
        {{IncidentDetail::Kind::latency_spike, 512.2}, "latency 512ms"},
        {{IncidentDetail::Kind::latency_spike, 512.5}, "latency 513ms"},
        {{IncidentDetail::Kind::timeout, 0}, "probe timed out (packet lost)"},
    };
    for (const auto& [detail, text] : cases) {
        EXPECT_EQ(incident_detail_text(detail), text);
    }
}

TEST(IncidentCsvTest, LabelsAreQuotedAndCannotStartAFormula)
{
    std::deque<Incident> log{
        Incident{kStart, "a", "Plain", IncidentKind::packet_loss, {IncidentDetail::Kind::loss_spike, 50}},
        Incident{kStart + 1, "b", "Office, 2nd floor", IncidentKind::high_latency, {IncidentDetail::Kind::latency_spike, 400}},
        Incident{kStart + 2, "c", "The \"fast\" one\nline two", IncidentKind::high_jitter, {IncidentDetail::Kind::jitter_spike, 90}},
        Incident{kStart + 3, "d", "=HYPERLINK(\"x\")", IncidentKind::packet_loss, {IncidentDetail::Kind::loss_spike, 25}},
        Incident{kStart + 4, "e", "-5 dB", IncidentKind::high_jitter, {IncidentDetail::Kind::jitter_spike, 90}},
    };
    EXPECT_EQ(incidents_csv(log),
        "timestamp_ms,target,kind,detail\n"
        "1700000000000,Plain,PacketLoss,\"packet loss 50.0%\"\n"
        "1700000000001,\"Office, 2nd floor\",HighLatency,\"latency 400ms\"\n"
        "1700000000002,\"The \"\"fast\"\" one\nline two\",HighJitter,\"jitter 90.0ms\"\n"
        "1700000000003,\"'=HYPERLINK(\"\"x\"\")\",PacketLoss,\"packet loss 25.0%\"\n"
        "1700000000004,'-5 dB,HighJitter,\"jitter 90.0ms\"\n");
    EXPECT_EQ(incidents_csv({}), "timestamp_ms,target,kind,detail\n");
}

} // namespace
} // namespace vessa::monitor
