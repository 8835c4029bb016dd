#include "core/speedtest/speed_test.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vessa::speedtest {
namespace {

TEST(SpeedTestTest, UploadSizeFollowsTheDownloadRate)
{
    struct Case {
        double mbps;
        std::uint64_t requested;
        std::uint64_t size;
    };
    const Case cases[] = {
        {100.0, 25'000'000, 8'333'333},
        {2.0, 25'000'000, 1'250'000},
        {0.1, 25'000'000, 250'000},
        {1'000.0, 30'000'000, 10'000'000},
        {1'000.0, 95'000'000, 20'000'000},
        {-5.0, 25'000'000, 250'000},
        {std::nan(""), 25'000'000, 250'000},
        {std::numeric_limits<double>::infinity(), 95'000'000, 20'000'000},
        {1e30, 0, 250'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(upload_size(c.mbps, c.requested), c.size) << c.mbps << " " << c.requested;
    }
}

TEST(SpeedTestTest, RangeAsksForExactlyTheCount)
{
    EXPECT_EQ(range_for(25'000'000), "bytes=0-24999999");
    EXPECT_EQ(range_for(1), "bytes=0-0");
    EXPECT_EQ(range_for(0), "bytes=0-0");
}

TEST(SpeedTestTest, ResultJson)
{
    EXPECT_EQ(json::compact(SpeedTestResult{94.5, 20.0, 1'700'000'000'000}.to_json()),
              R"({"downloadMbps":94.5,"uploadMbps":20.0,"timestampMs":1700000000000})");
}

} // namespace
} // namespace vessa::speedtest
