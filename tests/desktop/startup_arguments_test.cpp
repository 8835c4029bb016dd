#include "desktop/startup_arguments.hpp"

#include <gtest/gtest.h>

namespace vessa::desktop {
namespace {

std::optional<std::uint32_t> wait_pid(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "/usr/bin/vessa");
    return find_wait_pid(arguments);
}

TEST(StartupArgumentsTest, WaitPidTakesTheFirstArgumentThatParses)
{
    EXPECT_EQ(wait_pid({"--wait-pid=abc", "--wait-pid=1234"}), 1234U);
    EXPECT_EQ(wait_pid({"--wait-pid=+42"}), 42U);
    EXPECT_EQ(wait_pid({"--wait-pid=0"}), 0U);
    EXPECT_EQ(wait_pid({"--wait-pid=4294967295"}), 4294967295U);
    EXPECT_EQ(wait_pid({"--mini", "--wait-pid=7", "--wait-pid=8"}), 7U);
    EXPECT_EQ(wait_pid({"--wait-pid=007"}), 7U);
}

TEST(StartupArgumentsTest, WaitPidIgnoresWhatDoesNotParse)
{
    for (const char* argument : {"--wait-pid=", "--wait-pid=-5", "--wait-pid=99999999999", "--wait-pid=4294967296",
             "--wait-pid=+", "--wait-pid=++4", "--wait-pid= 4", "--wait-pid=4 ", "--wait-pid=0x10", "--wait-pid=1.5",
             "--wait-pid", "--Wait-pid=4", "-wait-pid=4", " --wait-pid=4", "--wait-pid=-0"}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(wait_pid({argument}), std::nullopt);
    }
    EXPECT_EQ(wait_pid({"--wait-pid=-5", "--wait-pid=99999999999", "--wait-pid=+3"}), 3U);
}

TEST(StartupArgumentsTest, TheProgramPathIsNeverAnOption)
{
    const std::vector<std::string> only_path{"--wait-pid=5"};
    EXPECT_EQ(find_wait_pid(only_path), std::nullopt);
    EXPECT_EQ(find_wait_pid({}), std::nullopt);
}

TEST(StartupArgumentsTest, MiniMustBeTheWholeArgument)
{
    const std::vector<std::string> mini{"vessa", "--foo", "--mini"};
    EXPECT_TRUE(has_mini_flag(mini));
    for (const char* other : {"--Mini", "-mini", "--mini=1", "--mini ", "mini", "--MINI"}) {
        SCOPED_TRACE(other);
        const std::vector<std::string> arguments{"vessa", other};
        EXPECT_FALSE(has_mini_flag(arguments));
    }
}

} // namespace
} // namespace vessa::desktop
