// dpkg-statoverride's database as the program reads it: which lines name the helper, the cap on
// the file, and which copy of the program an entry turns the helper's grant off for.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/update/stat_override.hpp"
#include "tests/support/dpkg_root.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::platform {
namespace {

constexpr std::string_view kPackagedHelper = "/usr/libexec/vessa/vessa-icmp-helper";

void write_stat_overrides(const std::filesystem::path& root, const std::string& text)
{
    std::filesystem::create_directories(root / "var/lib/dpkg");
    std::ofstream(root / stat_override_database, std::ios::binary) << text;
}

TEST(StatOverrideTest, OnlyAWholeEntryForTheHelpersPathNamesIt)
{
    const std::string helper(kPackagedHelper);
    struct Case {
        const char* name;
        std::string database;
        bool names;
    };
    const Case cases[] = {
        {"an empty database", "", false},
        {"the entry dpkg writes", "root root 755 " + helper + "\n", true},
        {"a group's entry", "root netdev 750 " + helper + "\n", true},
        {"ids instead of names, a leading zero", "#0 #108 0750 " + helper + "\n", true},
        {"the last line without its newline", "root root 755 " + helper, true},
        {"among others", "root crontab 2755 /usr/bin/crontab\nroot root 755 " + helper + "\nroot ssl-cert 710 /etc/ssl/private\n",
            true},
        {"after a malformed line", "garbage\nroot root 755 " + helper + "\n", true},
        {"other files only", "root crontab 2755 /usr/bin/crontab\nroot ssl-cert 710 /etc/ssl/private\n", false},
        {"a longer path", "root root 755 " + helper + ".dpkg-new\n", false},
        {"the helper's folder", "root root 755 /usr/libexec/vessa\n", false},
        {"the path alone", helper + "\n", false},
        {"no mode", "root root " + helper + "\n", false},
        {"no group and mode", "root " + helper + "\n", false},
        {"a mode that is not octal", "root root 0789 " + helper + "\n", false},
        {"a symbolic mode", "root root u+rwx " + helper + "\n", false},
        {"a mode beyond the permission bits", "root root 100755 " + helper + "\n", false},
        {"a word too many", "root root root 755 " + helper + "\n", false},
        {"a path followed by blanks", "root root 755 " + helper + " \n", false},
        {"the user, group and mode with no path", "root root 755\n", false},
        {"a NUL in the path", "root root 755 " + helper + std::string(1, '\0') + "x\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stat_override_names(c.database, kPackagedHelper), c.names) << c.name;
    }
    EXPECT_FALSE(stat_override_names("root root 755 \n", ""));
}

TEST(StatOverrideTest, TheDatabaseIsReadUpToItsCap)
{
    test::TempDir folder;
    const auto root = folder.path() / "root";
    std::filesystem::create_directories(root);
    EXPECT_EQ(has_stat_override(root, kPackagedHelper), false); // no database: no entry

    const std::string entry = "root root 755 " + std::string(kPackagedHelper) + "\n";
    // A line of filler before the entry, to the cap exactly and one byte past it.
    const auto padded_to = [&](std::size_t size) { return std::string(size - entry.size() - 1, '#') + "\n" + entry; };
    const auto at_cap = padded_to(stat_override_cap);
    ASSERT_EQ(at_cap.size(), stat_override_cap);
    write_stat_overrides(root, at_cap);
    EXPECT_EQ(has_stat_override(root, kPackagedHelper), true);

    write_stat_overrides(root, padded_to(stat_override_cap + 1));
    const auto over = has_stat_override(root, kPackagedHelper);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), (root / stat_override_database).string() + " is larger than 1048576 bytes");

    std::filesystem::remove(root / stat_override_database);
    std::filesystem::create_directory(root / stat_override_database);
    EXPECT_FALSE(has_stat_override(root, kPackagedHelper)); // a folder where the file goes
}

// An entry turns the grant off only for the program the package installed under that root, and a
// database that cannot be read turns nothing off.
TEST(StatOverrideTest, AnEntryTurnsTheGrantOffForThePackagedCopyAlone)
{
    test::TempDir folder;
    const auto root = folder.path() / "root";
    std::filesystem::create_directories(root);
    const PackagedProgram packaged{.program = "/usr/bin/vessa", .package = "vessa", .root = root};
    const auto running = root / "usr/bin/vessa";
    const std::string entry = "root adm 750 " + std::string(kPackagedHelper) + "\n";

    write_stat_overrides(root, entry);
    EXPECT_FALSE(helper_grant_turned_off(running, packaged)); // dpkg has no package there

    test::record_installed_package(root, "vessa", "0.9.98",
        {"/usr", "/usr/bin", "/usr/bin/vessa", "/usr/libexec", "/usr/libexec/vessa", std::string(kPackagedHelper)});
    EXPECT_TRUE(helper_grant_turned_off(running, packaged));
    EXPECT_FALSE(helper_grant_turned_off(folder.path() / "build/desktop/vessa", packaged)); // another copy
    EXPECT_FALSE(helper_grant_turned_off("/usr/bin/vessa", packaged));                    // the machine's

    write_stat_overrides(root, "root root 2755 /usr/bin/crontab\n");
    EXPECT_FALSE(helper_grant_turned_off(running, packaged));
    write_stat_overrides(root, std::string(stat_override_cap, '#') + "\n" + entry);
    EXPECT_FALSE(helper_grant_turned_off(running, packaged));
    std::filesystem::remove(root / stat_override_database);
    EXPECT_FALSE(helper_grant_turned_off(running, packaged));
}

} // namespace
} // namespace vessa::platform
