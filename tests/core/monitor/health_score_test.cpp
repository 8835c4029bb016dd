#include "core/monitor/health_score.hpp"

#include <gtest/gtest.h>

namespace vessa::monitor {
namespace {

using settings::ScoreCriteria;
using settings::ScoreMode;
using settings::Thresholds;

std::vector<state::Sample> window_of(std::initializer_list<std::optional<double>> latencies)
{
    std::vector<state::Sample> window;
    std::uint64_t time = 1'000;
    for (const auto& latency : latencies) {
        window.push_back(state::Sample{time++, latency});
    }
    return window;
}

const ScoreCriteria kStandard{ScoreMode::standard, {}};

TEST(WindowStatisticsTest, MeanLossAndJitterOfWindows)
{
    const auto empty = window_of({});
    EXPECT_EQ(mean_latency(empty), std::nullopt);
    EXPECT_EQ(loss_pct(empty), 0.0);
    EXPECT_EQ(compute_jitter(empty), 0.0);

    const auto lost = window_of({std::nullopt, std::nullopt});
    EXPECT_EQ(mean_latency(lost), std::nullopt);
    EXPECT_EQ(loss_pct(lost), 100.0);

    const auto pair = window_of({10.0, std::nullopt, 20.0, std::nullopt});
    EXPECT_EQ(mean_latency(pair), 15.0);
    EXPECT_EQ(loss_pct(pair), 50.0);
    EXPECT_EQ(compute_jitter(pair), 5.0);  // population deviation of 10 and 20

    EXPECT_EQ(compute_jitter(window_of({42.0})), 0.0);
    EXPECT_NEAR(loss_pct(window_of({1.0, std::nullopt, 1.0})), 100.0 / 3.0, 1e-12);
}

struct ScoreCase {
    const char* name;
    ScoreCriteria criteria;
    std::optional<double> latency;
    double jitter;
    double loss;
    int score;
    ScoreState state;
    std::optional<ScoreReason> reason;
};

class ComputeScoreTest : public testing::TestWithParam<ScoreCase> {};

TEST_P(ComputeScoreTest, ScoreStateAndReason)
{
    const auto& c = GetParam();
    const VessaScore score = compute_score(c.criteria, c.latency, c.jitter, c.loss);
    EXPECT_EQ(score.score, c.score);
    EXPECT_EQ(score.state, c.state);
    EXPECT_EQ(score.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComputeScoreTest, testing::Values(
    // An empty window: 0 + 30 + 30.
    ScoreCase{"empty", kStandard, std::nullopt, 0, 0, 60, ScoreState::high_jitter, ScoreReason{ScoreReasonKind::low, 60}},
    ScoreCase{"all_lost", kStandard, std::nullopt, 0, 100, 0, ScoreState::degraded, ScoreReason{ScoreReasonKind::loss, 100}},
    ScoreCase{"latency_at_good", kStandard, 150.0, 0, 0, 80, ScoreState::instant, std::nullopt},
    // A total of exactly 79.5 rounds half away from zero.
    ScoreCase{"rounding_edge", kStandard, 153.75, 0, 0, 80, ScoreState::instant, std::nullopt},
    ScoreCase{"just_past_edge", kStandard, 154.0, 0, 0, 79, ScoreState::high_jitter, ScoreReason{ScoreReasonKind::latency, 154}},
    // Loss of exactly 5 × the limit is not yet "degraded".
    ScoreCase{"loss_at_five_limits", kStandard, 20.0, 0, 10, 82, ScoreState::high_jitter, ScoreReason{ScoreReasonKind::loss, 10}},
    ScoreCase{"loss_past_five_limits", kStandard, 20.0, 0, 10.01, 82, ScoreState::degraded, ScoreReason{ScoreReasonKind::loss, 10.01}},
    // Loss and jitter both above their limits: loss is named.
    ScoreCase{"loss_before_jitter", kStandard, 20.0, 31, 3, 84, ScoreState::high_jitter, ScoreReason{ScoreReasonKind::loss, 3}},
    ScoreCase{"jitter_only", kStandard, 20.0, 31, 0, 88, ScoreState::high_jitter, ScoreReason{ScoreReasonKind::jitter, 31}},
    ScoreCase{"no_latency_low", kStandard, std::nullopt, 0, 1, 59, ScoreState::high_jitter, ScoreReason{ScoreReasonKind::low, 59}},
    ScoreCase{"perfect", kStandard, 0.0, 0, 0, 100, ScoreState::instant, std::nullopt},
    // Slow mode judges the same reading by its own limits.
    ScoreCase{"slow_mode", ScoreCriteria{ScoreMode::slow, {}}, 250.0, 40, 4, 75, ScoreState::high_jitter,
        ScoreReason{ScoreReasonKind::low, 75}},
    // Custom limits are cleaned before use: 7 ms becomes 20, 20 ms bad stays 50 (its minimum).
    ScoreCase{"custom_cleaned", ScoreCriteria{ScoreMode::custom, Thresholds{7, 20, 5, 0.5}}, 30.0, 0, 0, 76,
        ScoreState::high_jitter, ScoreReason{ScoreReasonKind::latency, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HopStatusTest, EdgesOfTheReadingStatus)
{
    struct Case {
        std::optional<double> latency;
        double jitter;
        double loss;
        std::uint8_t level;
    };
    const Case cases[] = {
        {250.0, 0, 0, 0},       // exactly good + ⅔ × (bad − good)
        {250.1, 0, 0, 1},
        {std::nullopt, 0, 49.9, 1},
        {std::nullopt, 0, 50, 2},
        {20.0, 60, 0, 0},       // jitter at 2 × the limit
        {20.0, 60.1, 0, 1},
        {20.0, 0, 5, 0},        // loss at 2.5 × the limit
        {20.0, 0, 5.1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hop_status(kStandard, c.latency, c.jitter, c.loss), c.level)
            << "latency " << c.latency.value_or(-1) << " jitter " << c.jitter << " loss " << c.loss;
    }
    EXPECT_EQ(status_of_level(0), TargetStatus::online);
    EXPECT_EQ(status_of_level(1), TargetStatus::degraded);
    EXPECT_EQ(status_of_level(2), TargetStatus::down);
}

TEST(ScoreJsonTest, WrittenInFieldOrderWithNullReason)
{
    EXPECT_EQ(json::compact(to_json(VessaScore{87, ScoreState::instant, std::nullopt})),
        R"({"score":87,"state":"instant","reason":null})");
    EXPECT_EQ(json::compact(VessaScore{0, ScoreState::degraded, ScoreReason{ScoreReasonKind::loss, 100}}.to_json()),
        R"({"score":0,"state":"degraded","reason":{"kind":"loss","value":100.0}})");
}

} // namespace
} // namespace vessa::monitor
