#include "core/common/clock.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

using namespace std::chrono_literals;

TEST(ClockTest, ElapsedMsRoundsDownAndSaturates)
{
    const Instant now = MonotonicClock::now();
    EXPECT_EQ(elapsed_ms(now - 1'999'999ns, now), 1u);
    EXPECT_EQ(elapsed_ms(now - 2ms, now), 2u);
    EXPECT_EQ(elapsed_ms(now, now), 0u);
    EXPECT_EQ(elapsed_ms(now - std::chrono::hours(24 * 50), now), 4'294'967'295u);
    EXPECT_EQ(elapsed_ms(now + 5ms, now), 0u);
}

TEST(ClockTest, UnixMsBeforeEpochIsZero)
{
    using std::chrono::system_clock;
    EXPECT_EQ(unix_ms_of(system_clock::time_point{} - 1s), 0u);
    EXPECT_EQ(unix_ms_of(system_clock::time_point{} + 1500ms + 999us), 1500u);
    EXPECT_GT(now_unix_ms(), 1'600'000'000'000u);
}

} // namespace
} // namespace vessa
