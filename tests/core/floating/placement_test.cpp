#include "core/floating/placement.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace vessa::floating {
namespace {

constexpr LogicalSize kWidget{280, 156};

struct PlacementCase {
    const char* name;
    std::vector<MonitorArea> monitors;
    std::optional<double> x;
    std::optional<double> y;
    LogicalPoint expected;
};

TEST(FloatingPlacement, SavedSpotOnlyWhenTheWholeWindowFitsOnOneMonitor)
{
    const MonitorArea full_hd{0, 0, 1920, 1080, 1.0};
    // 2880 x 1620 physical at 1.5 is 1920 x 1080 logical.
    const MonitorArea scaled{0, 0, 2880, 1620, 1.5};
    const MonitorArea right_of_it{1920, 0, 1280, 1024, 1.0};
    const std::vector<PlacementCase> cases = {
        {"fits", {full_hd}, 100, 100, {100, 100}},
        {"right edge overflows", {full_hd}, 1700, 100, {48, 48}},
        {"exactly up to the corner", {full_hd}, 1640, 924, {1640, 924}},
        {"bottom edge overflows", {full_hd}, 100, 925, {48, 48}},
        {"scaled monitor fits in logical pixels", {scaled}, 1640, 924, {1640, 924}},
        {"scaled monitor overflows in logical pixels", {scaled}, 1700, 100, {48, 48}},
        {"second monitor", {full_hd, right_of_it}, 2000, 500, {2000, 500}},
        {"straddling two monitors", {full_hd, right_of_it}, 1800, 100, {48, 48}},
        {"left of every monitor", {full_hd}, -10, 100, {48, 48}},
        {"x without y", {full_hd}, 100, std::nullopt, {48, 48}},
        {"y without x", {full_hd}, std::nullopt, 100, {48, 48}},
        {"no monitors listed", {}, 100, 100, {48, 48}},
        {"fractional spot", {full_hd}, 10.5, 20.25, {10.5, 20.25}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floating_window_position(c.monitors, c.x, c.y, kWidget), c.expected) << c.name;
    }
}

} // namespace
} // namespace vessa::floating
