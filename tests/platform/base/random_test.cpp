#include "platform/base/random.hpp"

#include <array>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(RandomTest, U16CoversHighAndLowBytes)
{
    std::array<int, 256> high{};
    std::array<int, 256> low{};
    for (int i = 0; i < 200'000; ++i) {
        const auto value = random_u16();
        ++high[value >> 8];
        ++low[value & 0xff];
    }
    // 781 expected per bucket; a fixed or biased byte would leave buckets near 0.
    for (int i = 0; i < 256; ++i) {
        EXPECT_GT(high[i], 500) << i;
        EXPECT_GT(low[i], 500) << i;
    }
}

TEST(RandomTest, ThreadsGetIndependentStreams)
{
    std::array<std::uint64_t, 2> first{};
    std::thread a([&] { first[0] = random_u64(); });
    std::thread b([&] { first[1] = random_u64(); });
    a.join();
    b.join();
    EXPECT_NE(first[0], first[1]);
}

} // namespace
} // namespace vessa
