#include "core/settings/score_criteria.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vessa::settings {
namespace {

TEST(ScoreCriteriaTest, EffectiveThresholdsSnapToStepAndRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Thresholds in;
        Thresholds out;
    };
    const Case cases[] = {
        {{153, 300, 30, 2}, {150, 300, 30, 2}},
        {{155, 305, 32.5, 1.25}, {160, 310, 35, 1.5}},  // halves away from zero
        {{nan, inf, -inf, nan}, {150, 300, 30, 2}},
        {{1, 1, 1, 0}, {20, 50, 5, 0.5}},
        {{9999, 9999, 9999, 99}, {500, 1500, 150, 10}},
        {{400, 300, 30, 2}, {400, 410, 30, 2}},  // bad kept above good
        {{500, 50, 30, 2}, {500, 510, 30, 2}},
        {{500, 500, 30, 2}, {500, 510, 30, 2}},     // equal is not above
        {{150, 300, 30, 0.74}, {150, 300, 30, 0.5}},  // the edges of the loss step
        {{150, 300, 30, 0.75}, {150, 300, 30, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effective_thresholds(c.in), c.out) << c.in.ping_good_ms << " " << c.in.ping_bad_ms;
    }
}

TEST(ScoreCriteriaTest, ModesPickTheirThresholds)
{
    const Thresholds odd{153, 100, 7, 3.3};
    EXPECT_EQ(score_thresholds({ScoreMode::standard, odd}), (Thresholds{150, 300, 30, 2}));
    EXPECT_EQ(score_thresholds({ScoreMode::slow, odd}), (Thresholds{300, 600, 60, 5}));
    EXPECT_EQ(score_thresholds({ScoreMode::custom, odd}), (Thresholds{150, 160, 5, 3.5}));
    const auto effective = effective_score_criteria({ScoreMode::slow, odd});
    EXPECT_EQ(effective.mode, ScoreMode::slow);
    EXPECT_EQ(effective.custom, (Thresholds{150, 160, 5, 3.5}));
}

} // namespace
} // namespace vessa::settings
