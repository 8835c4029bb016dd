#include <gtest/gtest.h>

#include "core/diagnosis/clock_skew.hpp"

namespace vessa::diagnosis {
namespace {

TEST(ClockSkew, ReadsTheHttpDate)
{
    EXPECT_EQ(http_date_seconds("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(http_date_seconds("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
    EXPECT_EQ(http_date_seconds("Tue, 29 Feb 2028 23:59:60 GMT"), 1835481600);
    EXPECT_EQ(http_date_seconds("  Sun,   06 Nov 1994 08:49:37"), 784111777);
}

TEST(ClockSkew, RejectsOutOfRangeFields)
{
    const char* bad[] = {
        "Sun, 06 Nov 1994",               // too few parts
        "Sun, 00 Nov 1994 08:49:37 GMT",  // day 0
        "Sun, 32 Nov 1994 08:49:37 GMT",  // day 32
        "Sun, 31 Nov 1994 08:49:37 GMT",  // November has 30 days
        "Sun, 29 Feb 2027 08:49:37 GMT",  // not a leap year
        "Sun, 06 nov 1994 08:49:37 GMT",  // month names are case-sensitive
        "Sun, 06 Nov 1969 08:49:37 GMT",  // before the epoch
        "Sun, 06 Nov 99999999999 08:49:37 GMT",
        "Sun, 06 Nov 1994 24:00:00 GMT",
        "Sun, 06 Nov 1994 08:60:00 GMT",
        "Sun, 06 Nov 1994 08:49:61 GMT",
        "Sun, 06 Nov 1994 08:49 GMT",
        "Sun, 06 Nov 1994 08::49:37 GMT",
        "Sun, 06 Nov 1994 -8:49:37 GMT",
        "Sun, +6 Nov 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 08:49:37x GMT",
    };
    for (const char* value : bad) {
        EXPECT_EQ(http_date_seconds(value), std::nullopt) << value;
    }
}

TEST(ClockSkew, SkewFromTheMiddleOfTheRequest)
{
    const std::int64_t header = 784111777;
    // Local clock two hours ahead; the request took 400 ms.
    EXPECT_EQ(clock_skew_seconds("Sun, 06 Nov 1994 08:49:37 GMT", (header + 7200) * 1000, (header + 7200) * 1000 + 400), 7200);
    EXPECT_EQ(clock_skew_seconds("Sun, 06 Nov 1994 08:49:37 GMT", (header - 90) * 1000, (header - 90) * 1000), -90);
    EXPECT_EQ(clock_skew_seconds("garbage", 0, 0), std::nullopt);
}

} // namespace
} // namespace vessa::diagnosis
