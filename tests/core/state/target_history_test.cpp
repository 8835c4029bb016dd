#include "core/state/target_history.hpp"

#include <gtest/gtest.h>

namespace vessa::state {
namespace {

TEST(TargetHistoryTest, StartsEmptyWithRoomFor4096)
{
    const auto history = new_target_history();
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.room(), 4'096u);
    EXPECT_EQ(history.max_len(), 86'400u);
}

TEST(TargetHistoryTest, KeepsOrderAcrossGrowth)
{
    auto history = new_target_history();
    for (std::uint64_t i = 0; i < 5'000; ++i) {
        history.push({i, i % 3 == 0 ? std::nullopt : std::optional<double>(i * 0.5)});
    }
    EXPECT_EQ(history.size(), 5'000u);
    EXPECT_EQ(history.room(), 8'192u);
    const auto samples = history.samples();
    for (std::uint64_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i].timestamp_ms, i);
    }
    EXPECT_FALSE(samples[3].latency_ms.has_value());
    EXPECT_EQ(samples[4].latency_ms, 2.0);
}

TEST(TargetHistoryTest, The86401stPushDropsTheFirst)
{
    auto history = new_target_history();
    for (std::uint64_t i = 1; i <= 86'400; ++i) {
        history.push({i, 1.0});
    }
    EXPECT_EQ(history.size(), 86'400u);
    EXPECT_EQ(history[0].timestamp_ms, 1u);
    const std::size_t room = history.room();
    EXPECT_EQ(room, 131'072u);  // grown five times from 4,096

    history.push({86'401, 2.0});
    EXPECT_EQ(history.size(), 86'400u);
    EXPECT_EQ(history[0].timestamp_ms, 2u);
    EXPECT_EQ(history[86'399].timestamp_ms, 86'401u);

    // A day later every sample has been replaced once, in order, and the storage never grew again.
    for (std::uint64_t i = 86'402; i <= 3 * 86'400; ++i) {
        history.push({i, std::nullopt});
    }
    EXPECT_EQ(history.room(), room);
    EXPECT_EQ(history[0].timestamp_ms, 2u * 86'400 + 1);
    std::uint64_t expected = 2u * 86'400 + 1;
    history.for_each([&](const Sample& s) { ASSERT_EQ(s.timestamp_ms, expected++); });
}

} // namespace
} // namespace vessa::state
