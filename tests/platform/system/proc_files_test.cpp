#include "platform/system/proc_files.hpp"

#include <gtest/gtest.h>

namespace vessa::platform {
namespace {

TEST(ProcFilesTest, ProcStatGivesTotalAndCoresAndNothingForGarbledLines)
{
    const auto stat = parse_proc_stat(
        "cpu  100 5 50 800 20 3 2 10 7 0\n"
        "cpu0 50 0 25 400 10 1 1 5 0 0\n"
        "cpu1 50 5 x 400 10 2 1 5 0 0\n"
        "cpu2 1 2 3\n"
        "intr 1 2 3\n"
        "cpufreq 5 5 5 5\n"
        "ctxt 12345\n");
    ASSERT_TRUE(stat.all);
    EXPECT_EQ(*stat.all, (CpuTicks{170, 990})) << "idle and iowait are not busy; guest is already in user";
    ASSERT_EQ(stat.cores.size(), 3U);
    EXPECT_EQ(stat.cores[0], (CpuTicks{82, 492}));
    EXPECT_EQ(stat.cores[1], std::nullopt);
    EXPECT_EQ(stat.cores[2], std::nullopt) << "fewer than four counters";

    const char* garbage[] = {"", "cpu", "cpu -1 2 3 4", "cpu 18446744073709551615 1 0 0 0", "\n\n\n", "cpu 1 2 3 4 5 6 7 99999999999999999999"};
    for (const char* text : garbage) {
        EXPECT_EQ(parse_proc_stat(text).all, std::nullopt) << text;
    }
}

TEST(ProcFilesTest, UsageBetweenReadingsNeverDividesByZero)
{
    const struct {
        CpuTicks before, after;
        std::optional<float> usage;
    } cases[] = {
        {{10, 100}, {10, 100}, 0.0f},
        {{10, 100}, {60, 200}, 50.0f},
        {{10, 100}, {110, 200}, 100.0f},
        {{10, 100}, {5, 200}, std::nullopt},
        {{10, 100}, {20, 90}, std::nullopt},
        {{0, 100}, {200, 200}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cpu_usage_between(c.before, c.after), c.usage) << c.after.busy << "/" << c.after.total;
    }
}

TEST(ProcFilesTest, MeminfoReadsTotalAndAvailableInBytes)
{
    const auto info = parse_meminfo("MemTotal:       16303428 kB\nMemFree:  1 kB\nMemAvailable:    8151714 kB\nHugePages_Total: 0\n");
    EXPECT_EQ(info.total_bytes, 16303428ULL * 1024);
    EXPECT_EQ(info.available_bytes, 8151714ULL * 1024);

    const char* garbage[] = {"", "MemTotal: lots kB\n", "MemTotal: 5\n", "MemTotal: 18446744073709551615 kB\n",
        "MemTotal 5 kB\n"};
    for (const char* text : garbage) {
        EXPECT_EQ(parse_meminfo(text).total_bytes, std::nullopt) << text;
    }
}

TEST(ProcFilesTest, PidStatFindsTheNameByTheLastParenthesis)
{
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 120 30 0 0 20 0 1 0 4242 1000 77 18446744073709551615\n";
    const auto stat = parse_pid_stat("1234 (my (odd) name)" + tail);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->name, "my (odd) name");
    EXPECT_EQ(stat->cpu_ticks, 150U);
    EXPECT_EQ(stat->start_ticks, 4242U);
    EXPECT_EQ(stat->rss_pages, 77U);

    const std::string garbage[] = {"", "1234 name S 1", "1234 (name" + tail, "1234 )name(" + tail,
        "1234 (n) S 1 2 3", "1234 (n) S 1 2 3 4 5 6 7 8 9 10 x 30 0 0 20 0 1 0 4242 1000 77\n",
        "1234 (n) S 1 2 3 4 5 6 7 8 9 10 1 30 0 0 20 0 1 0 4242 1000 -5\n"};
    for (const auto& text : garbage) {
        EXPECT_EQ(parse_pid_stat(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace vessa::platform
