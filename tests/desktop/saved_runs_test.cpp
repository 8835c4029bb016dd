#include "desktop/saved_runs.hpp"

#include <fstream>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vessa::desktop {
namespace {

namespace fs = std::filesystem;

std::string saved_file_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_saved_text(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(SavedRuns, SavesSortedCompactJsonUnderDigitIdsOnly)
{
    test::TempDir dir;
    const SavedRuns runs(dir.path() / "censorship-runs");
    ASSERT_TRUE(runs.save("17", json::Json::parse(R"({"verdict":"ok","site":"a.org","n":{"b":1,"a":2}})")));
    EXPECT_EQ(saved_file_text(dir.path() / "censorship-runs" / "17.json"), R"({"n":{"a":2,"b":1},"site":"a.org","verdict":"ok"})");
    for (const char* bad : {"17a", "", "-1", "18446744073709551616", "1.5"}) {
        EXPECT_EQ(runs.save(bad, json::Json::object()).error(), "bad run id") << bad;
    }
    EXPECT_TRUE(runs.save("18446744073709551615", json::Json::object()));
    EXPECT_TRUE(fs::exists(dir.path() / "censorship-runs" / "18446744073709551615.json"));
}

TEST(SavedRuns, ListsRunFilesLargestKeyFirstAndDropsSharedIds)
{
    test::TempDir dir;
    const fs::path folder = dir.path() / "censorship-runs";
    const SavedRuns runs(folder);
    ASSERT_TRUE(runs.save("5", json::Json{{"id", 5}}));
    ASSERT_TRUE(runs.save("12", json::Json{{"id", 12}, {"sharedId", "abc"}}));
    ASSERT_TRUE(runs.save("9", json::Json{{"id", 9}}));
    write_saved_text(folder / "notes.txt", "not a run");
    write_saved_text(folder / "77.txt", R"({"id":77})");
    write_saved_text(folder / "99999999999999999999.json", R"({"id":"overflow"})");
    write_saved_text(folder / "3.json", "{broken");
    write_saved_text(folder / "40", R"({"id":40})");
    write_saved_text(folder / ".6", R"({"id":6})");
    write_saved_text(folder / "7.tar.json", R"({"id":7})");
    const auto listed = runs.list();
    ASSERT_TRUE(listed) << listed.error();
    // Listing takes any extension: 77.txt holding JSON is a run.
    ASSERT_EQ(listed->size(), 5U);
    EXPECT_EQ((*listed)[0].dump(), R"({"id":77})");
    EXPECT_EQ((*listed)[1].dump(), R"({"id":40})");
    EXPECT_EQ((*listed)[2].dump(), R"({"id":12})");
    EXPECT_EQ((*listed)[3].dump(), R"({"id":9})");
    EXPECT_EQ((*listed)[4].dump(), R"({"id":5})");
    EXPECT_EQ(saved_file_text(folder / "12.json"), R"({"id":12})");

    ASSERT_TRUE(runs.remove_all());
    EXPECT_FALSE(fs::exists(folder / "5.json"));
    EXPECT_FALSE(fs::exists(folder / "3.json"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "77.txt"));
    EXPECT_TRUE(fs::exists(folder / "40"));
    EXPECT_TRUE(fs::exists(folder / "7.tar.json"));
}

// A process killed outright in the middle of saving leaves the old run or the new one, whole.
TEST(SavedRuns, KilledDuringSavesLeavesAWholeRun)
{
    test::TempDir dir;
    const SavedRuns runs(dir.path() / "censorship-runs");
    const std::string big_a(60'000, 'a');
    const std::string big_b(90'000, 'b');
    ASSERT_TRUE(runs.save("1", json::Json{{"fill", big_a}}));
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                (void)runs.save("1", json::Json{{"fill", i % 2 == 0 ? big_b : big_a}});
            }
        }
        ::usleep(static_cast<useconds_t>(2'000 + round * 1'500));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const auto listed = runs.list();
        ASSERT_TRUE(listed) << listed.error();
        ASSERT_EQ(listed->size(), 1U) << "round " << round;
        const auto fill = (*listed)[0].at("fill").get<std::string>();
        EXPECT_TRUE(fill == big_a || fill == big_b) << "round " << round << ": " << fill.size() << " bytes";
    }
}

TEST(SavedRuns, DeletingAMissingRunReportsTheSystemText)
{
    test::TempDir dir;
    const SavedRuns runs(dir.path() / "censorship-runs");
    EXPECT_EQ(runs.remove("4").error(), "No such file or directory");
    EXPECT_EQ(runs.remove("x").error(), "bad run id");
}

TEST(ReadSiteListFile, RegularFilesUpToOneMillionBytes)
{
    test::TempDir dir;
    write_saved_text(dir.path() / "exact", std::string(1'000'000, 'a'));
    write_saved_text(dir.path() / "over", std::string(1'000'001, 'a'));
    write_saved_text(dir.path() / "bad-utf8", "a\xff" "b");
    EXPECT_EQ(read_site_list_file(dir.path() / "exact")->size(), 1'000'000U);
    EXPECT_EQ(read_site_list_file(dir.path() / "over").error(), "file too large for a site list");
    EXPECT_EQ(*read_site_list_file(dir.path() / "bad-utf8"), "a\xEF\xBF\xBD" "b");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(read_site_list_file(dir.path() / "fifo").error(), "not a regular file");
    EXPECT_FALSE(read_site_list_file(dir.path() / "missing"));
}

TEST(FileCommands, OnlyPathsTheDialogsHandedToThePage)
{
    test::TempDir dir;
    const std::string chosen = (dir.path() / "export.txt").string();
    const std::string other = (dir.path() / "other.txt").string();
    CallerPage page;
    page.dialog_check = [&](std::string_view path, bool for_writing) { return path == chosen && for_writing; };
    EXPECT_TRUE(write_export(page, chosen, "a.org\n"));
    EXPECT_EQ(saved_file_text(chosen), "a.org\n");
    EXPECT_FALSE(write_export(page, other, "x"));
    EXPECT_FALSE(fs::exists(other));
    // Chosen for writing is not chosen for reading.
    EXPECT_FALSE(read_import(page, chosen));
    page.dialog_check = [&](std::string_view path, bool for_writing) { return path == chosen && !for_writing; };
    EXPECT_EQ(*read_import(page, chosen), "a.org\n");
    EXPECT_FALSE(read_import(CallerPage{}, chosen));
}

} // namespace
} // namespace vessa::desktop
