#include "core/settings/settings_file.hpp"

#include <csignal>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vessa::settings {
namespace {

constexpr std::string_view kDefaultFile = R"({
  "customTargets": [],
  "speedTestBytes": 25000000,
  "hiddenGroups": [],
  "overlay": {
    "enabled": false,
    "opacity": 0.85,
    "targetId": "wan",
    "x": null,
    "y": null
  },
  "widget": {
    "enabled": false,
    "pinned": true,
    "launchAsWidget": false,
    "opacity": 0.92,
    "x": null,
    "y": null
  },
  "scoreCriteria": {
    "mode": "standard",
    "custom": {
      "pingGoodMs": 150.0,
      "pingBadMs": 300.0,
      "jitterGoodMs": 30.0,
      "lossGoodPct": 2.0
    }
  },
  "internetCheck": null
})";

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void put_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

AppSettings changed_settings()
{
    AppSettings settings;
    settings.custom_targets.push_back({"nas", "Nässe \"box\"", "10.0.0.5", true, "Home", ProbeMethod::tcp});
    settings.widget.x = 120.5;
    settings.score_criteria.custom.ping_good_ms = 153;
    return settings;
}

TEST(SettingsFileTest, DefaultsWrittenByteForByte)
{
    EXPECT_EQ(kDefaultFile.size(), 535u);
    EXPECT_EQ(settings_file_text(default_settings()), kDefaultFile);
}

TEST(SettingsFileTest, CustomTargetsAndTextsInTheFile)
{
    const auto text = settings_file_text(changed_settings());
    EXPECT_NE(text.find("  \"customTargets\": [\n    {\n      \"id\": \"nas\",\n      \"label\": \"Nässe \\\"box\\\"\",\n"
                        "      \"host\": \"10.0.0.5\",\n      \"custom\": true,\n      \"group\": \"Home\",\n"
                        "      \"probeMethod\": \"tcp\"\n    }\n  ],\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\"x\": 120.5,"), std::string::npos);
    EXPECT_NE(text.find("\"pingGoodMs\": 153.0,"), std::string::npos);
    EXPECT_EQ(read_settings_text(text).value(), changed_settings());
}

TEST(SettingsFileTest, SaveThenLoadCreatesTheFolder)
{
    test::TempDir dir;
    const auto path = dir.path() / "config" / "deeper" / "settings.json";
    ASSERT_TRUE(save_settings_file(path, changed_settings()).has_value());
    EXPECT_EQ(load_settings_file(path), changed_settings());
    ASSERT_TRUE(save_settings_file(path, default_settings()).has_value());
    EXPECT_EQ(file_bytes(path), kDefaultFile);
    // No unfinished files are left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(SettingsFileTest, AnyProblemGivesDefaultsAndLeavesTheFileAlone)
{
    test::TempDir dir;
    const auto path = dir.path() / "settings.json";
    EXPECT_EQ(load_settings_file(path), default_settings());
    EXPECT_FALSE(std::filesystem::exists(path));

    const std::string valid = settings_file_text(changed_settings());
    const std::string damaged[] = {
        "",
        "{",
        "not json",
        "\xEF\xBB\xBF" + valid,
        valid + "x",
        valid + "\n}",
        R"({"widget": {"pinned": true, "pinned": false}})",
        R"({"speedTestBytes": "25000000"})",
        R"({"customTargets": [{"id": "a", "label": "\xFF", "host": "h"}]})",
        R"({"overlay": {"opacity": 3.5e38}})",
    };
    for (const auto& bytes : damaged) {
        put_file(path, bytes);
        EXPECT_EQ(load_settings_file(path), default_settings()) << bytes;
        EXPECT_EQ(file_bytes(path), bytes);
    }
    // Whitespace after the value is fine.
    put_file(path, valid + " \t\r\n");
    EXPECT_EQ(load_settings_file(path), changed_settings());

    // A file that cannot be read at all: a folder in its place.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(load_settings_file(path), default_settings());
}

// A settings file is a few kilobytes; a huge one (valid or not) is not read into memory and counts
// as unreadable.
TEST(SettingsFileTest, AFileLargerThanTheCapGivesDefaults)
{
    test::TempDir dir;
    const auto path = dir.path() / "settings.json";
    const std::string valid = settings_file_text(changed_settings());
    put_file(path, valid + std::string(kMaxSettingsFileBytes - valid.size(), ' '));
    EXPECT_EQ(load_settings_file(path), changed_settings());
    put_file(path, valid + std::string(kMaxSettingsFileBytes - valid.size() + 1, ' '));
    EXPECT_EQ(load_settings_file(path), default_settings());
    EXPECT_EQ(std::filesystem::file_size(path), kMaxSettingsFileBytes + 1);
}

TEST(SettingsFileTest, TheSettingsFolderAndFileArePrivate)
{
    test::TempDir dir;
    using std::filesystem::perms;
    const auto mode = [](const std::filesystem::path& path) {
        return std::filesystem::status(path).permissions() & perms::all;
    };
    const auto folder = dir.path() / "config" / "vessa";
    ASSERT_TRUE(save_settings_file(folder / "settings.json", default_settings()).has_value());
    EXPECT_EQ(mode(folder), perms::owner_all);
    EXPECT_EQ(mode(folder / "settings.json"), perms::owner_read | perms::owner_write);
}

TEST(SettingsFileTest, UnwritablePlacesReportTheirTexts)
{
    test::TempDir dir;
    put_file(dir.path() / "file", "x");
    auto no_folder = save_settings_file(dir.path() / "file" / "sub" / "settings.json", default_settings());
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_TRUE(no_folder.error().starts_with("couldn't create settings directory: ")) << no_folder.error();

    std::filesystem::create_directory(dir.path() / "taken");
    std::filesystem::create_directory(dir.path() / "taken" / "settings.json");
    put_file(dir.path() / "taken" / "settings.json" / "inside", "x");
    auto folder_in_place = save_settings_file(dir.path() / "taken" / "settings.json", default_settings());
    ASSERT_FALSE(folder_in_place.has_value());
    EXPECT_TRUE(folder_in_place.error().starts_with("couldn't write settings file: ")) << folder_in_place.error();
}

// A process killed at any moment of a save leaves the previous settings or the new ones, never a
// file that the next start would throw away.
TEST(SettingsFileTest, ACrashDuringTheWriteKeepsAWholeFile)
{
    test::TempDir dir;
    const auto path = dir.path() / "settings.json";
    AppSettings first = changed_settings();
    AppSettings second = changed_settings();
    // Large enough that a write takes a while and a kill lands in the middle of one.
    for (int i = 0; i < 3000; ++i) {
        second.hidden_groups.push_back("group number " + std::to_string(i));
    }
    ASSERT_TRUE(save_settings_file(path, first).has_value());

    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                (void)save_settings_file(path, second);
                (void)save_settings_file(path, first);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + round * 700));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const auto loaded = load_settings_file(path);
        EXPECT_TRUE(loaded == first || loaded == second) << "round " << round;
    }
}

} // namespace
} // namespace vessa::settings
