// The reader against small /proc fixture trees, with a substituted clock.
#include "core/system/system_info_reader.hpp"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vessa::system {
namespace {

using namespace std::chrono_literals;

class SystemInfoReaderTest : public ::testing::Test {
protected:
    void write(const std::filesystem::path& relative, const std::string& text)
    {
        const auto path = root_.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    void write_process(std::uint32_t pid, std::string_view name, std::uint64_t cpu_ticks, std::uint64_t rss_pages,
        std::uint64_t start = 100)
    {
        write(std::to_string(pid) + "/stat", std::to_string(pid) + " (" + std::string(name) + ") S 1 1 1 0 -1 0 0 0 0 0 "
                + std::to_string(cpu_ticks) + " 0 0 0 20 0 1 0 " + std::to_string(start) + " 1000 "
                + std::to_string(rss_pages) + " 0\n");
    }

    SystemInfoReader reader() { return SystemInfoReader(root_.path(), [this] { return now_; }); }

    test::TempDir root_;
    Instant now_ = MonotonicClock::now();
    const double ticks_ = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const std::uint64_t page_ = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
};

TEST_F(SystemInfoReaderTest, FirstReadingIsZeroAndLaterOnesAreDeltas)
{
    write("stat", "cpu 10 0 10 80 0 0 0 0\ncpu0 5 0 5 40 0 0 0 0\ncpu1 5 0 5 40 0 0 0 0\n");
    auto info = reader();
    info.refresh_cpu();
    EXPECT_EQ(info.global_cpu_usage(), 0.0f) << "no time has passed since the reader was made";
    ASSERT_EQ(info.per_core_usage().size(), 2U);
    EXPECT_EQ(info.per_core_usage()[0], 0.0f);

    write("stat", "cpu 60 0 10 130 0 0 0 0\ncpu0 55 0 5 40 0 0 0 0\ncpu1 5 0 5 90 0 0 0 0\ncpu2 1 1 1 1\n");
    info.refresh_cpu();
    EXPECT_EQ(info.global_cpu_usage(), 50.0f);
    ASSERT_EQ(info.per_core_usage().size(), 3U);
    EXPECT_EQ(info.per_core_usage()[0], 100.0f);
    EXPECT_EQ(info.per_core_usage()[1], 0.0f);
    EXPECT_EQ(info.per_core_usage()[2], 0.0f) << "a core that just appeared has no load yet";
}

TEST_F(SystemInfoReaderTest, GarbageAndMissingFilesGiveNoFigures)
{
    auto info = reader();
    info.refresh_cpu();
    info.refresh_memory();
    EXPECT_EQ(info.global_cpu_usage(), std::nullopt);
    EXPECT_TRUE(info.per_core_usage().empty());
    EXPECT_EQ(info.total_memory(), std::nullopt);

    write("stat", "cpu 1 2 3 4\n");
    info.refresh_cpu();
    write("stat", "cpu one two three four\ncpu0 1 1 1 1\n");
    write("meminfo", "MemTotal: 100 kB\nMemAvailable: ??? kB\n");
    info.refresh_cpu();
    info.refresh_memory();
    EXPECT_EQ(info.global_cpu_usage(), std::nullopt);
    EXPECT_EQ(info.total_memory(), 102'400U);
    EXPECT_EQ(info.available_memory(), std::nullopt);

    write("stat", "cpu 0 0 0 0\n");
    info.refresh_cpu();
    write("stat", "cpu 0 0 0 0\n");
    info.refresh_cpu();
    EXPECT_EQ(info.global_cpu_usage(), 0.0f) << "counters that did not move divide by no zero";
}

TEST_F(SystemInfoReaderTest, ProcessesCarryCpuSinceTheLastRefreshAndResidentMemory)
{
    write_process(10, "editor", 100, 50);
    write_process(20, "idle one", 7, 1);
    write("self", "not a process");
    write("30/stat", "30 (broken");
    auto info = reader();

    now_ += 2s;
    write_process(10, "editor", 100 + static_cast<std::uint64_t>(ticks_), 60);
    write_process(40, "new", 500, 2);
    std::filesystem::remove_all(root_.path() / "20");
    info.refresh_processes();
    const auto all = info.processes();
    ASSERT_EQ(all.size(), 2U) << "ended and unreadable processes are dropped";
    EXPECT_EQ(all[0].pid, 10U);
    EXPECT_EQ(all[0].name, "editor");
    EXPECT_FLOAT_EQ(all[0].cpu_pct, 50.0f) << "one second of CPU in two seconds";
    EXPECT_EQ(all[0].mem_bytes, 60 * page_);
    EXPECT_EQ(all[1].pid, 40U);
    EXPECT_EQ(all[1].cpu_pct, 0.0f) << "a process seen for the first time has no baseline";

    // The same id, now another process (a different start time): no baseline either.
    now_ += 1s;
    write_process(40, "reused", 900, 2, 999);
    EXPECT_TRUE(info.refresh_process(40));
    EXPECT_EQ(info.process(40)->cpu_pct, 0.0f);
    EXPECT_EQ(info.process(40)->name, "reused");

    std::filesystem::remove_all(root_.path() / "40");
    EXPECT_FALSE(info.refresh_process(40));
    EXPECT_EQ(info.process(40), std::nullopt);
}

TEST_F(SystemInfoReaderTest, NamesAreValidUtf8)
{
    write_process(5, std::string("bad\xff\xfe"), 1, 1);
    auto info = reader();
    ASSERT_TRUE(info.process(5));
    EXPECT_EQ(info.process(5)->name, "bad\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(SystemInfoReaderLiveTest, TheRealProcListsThisProcess)
{
    SystemInfoReader info;
    info.refresh_cpu();
    info.refresh_memory();
    EXPECT_TRUE(info.global_cpu_usage());
    EXPECT_EQ(info.per_core_usage().size(), static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
    ASSERT_TRUE(info.total_memory());
    EXPECT_GT(*info.total_memory(), 0U);
    const auto self = info.process(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(self);
    EXPECT_GT(self->mem_bytes, 0U);
}

} // namespace
} // namespace vessa::system
