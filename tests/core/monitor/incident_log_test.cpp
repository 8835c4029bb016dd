#include "core/monitor/incident_log.hpp"

#include <gtest/gtest.h>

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
        std::deque<Incident> log;
        record_incident(log, "wan", "Internet (WAN)", c.latency, c.jitter, c.loss, kLimits, kStart);
        if (!c.kind) {
            EXPECT_TRUE(log.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0], (Incident{kStart, "wan", "Internet (WAN)", *c.kind, c.detail})) << c.name;
    }
}

TEST(RecordIncidentTest, OnePerTargetAndKindPerMinute)
{
    std::deque<Incident> log;
    // 100 % loss every second for two minutes: one incident a minute, not one a tick.
    for (std::uint64_t second = 0; second < 120; ++second) {
        record_incident(log, "cloudflare", "Cloudflare", std::nullopt, 0, 100, kLimits, kStart + second * 1'000);
    }
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].timestamp_ms - log[0].timestamp_ms, 60'000u);

    // Another kind of the same target and the same kind of another target are recorded at once.
    record_incident(log, "cloudflare", "Cloudflare", 20.0, 90, 0, kLimits, kStart + 120'500);
    record_incident(log, "google", "Google", std::nullopt, 0, 100, kLimits, kStart + 120'500);
    EXPECT_EQ(log.size(), 4u);

    // An entry stamped in the future counts as fresh.
    std::deque<Incident> skewed{Incident{kStart + 5'000, "wan", "W", IncidentKind::high_latency, {}}};
    EXPECT_TRUE(has_recent_incident(skewed, "wan", IncidentKind::high_latency, kStart));
    // The walk stops at the first entry a minute old: an older match behind it is not seen.
    std::deque<Incident> walk{Incident{kStart, "wan", "W", IncidentKind::high_latency, {}},
        Incident{kStart + 1, "gateway", "R", IncidentKind::packet_loss, {}}};
    EXPECT_FALSE(has_recent_incident(walk, "wan", IncidentKind::high_latency, kStart + 60'001));
    EXPECT_TRUE(has_recent_incident(walk, "wan", IncidentKind::high_latency, kStart + 59'999));
}

TEST(RecordIncidentTest, TheLogKeepsTheNewestThousand)
{
    std::deque<Incident> log;
    for (std::uint64_t i = 0; i < 1'001; ++i) {
        record_incident(log, "t" + std::to_string(i), "T", std::nullopt, 0, 100, kLimits, kStart + i);
    }
    ASSERT_EQ(log.size(), 1'000u);
    EXPECT_EQ(log.front().target_id, "t1");
    EXPECT_EQ(log.back().target_id, "t1000");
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
