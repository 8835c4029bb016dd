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

CommandLineRequest request(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "/usr/bin/vessa");
    return read_command_line(arguments);
}

TEST(StartupArgumentsTest, TheFirstArgumentTheProgramDoesNotRunWithDecides)
{
    using Kind = CommandLineRequest::Kind;
    struct Case {
        std::vector<std::string> arguments;
        Kind kind;
        std::string argument;
    };
    const Case cases[] = {
        {{}, Kind::run, ""},
        {{"--mini"}, Kind::run, ""},
        {{"--mini", "--wait-pid=12", "--mini"}, Kind::run, ""},
        // The wait passes over an id that does not parse; so does the command line.
        {{"--wait-pid=", "--wait-pid=abc"}, Kind::run, ""},
        {{"--help"}, Kind::help, ""},
        {{"-h"}, Kind::help, ""},
        {{"--mini", "--version"}, Kind::version, ""},
        {{"--version", "--help"}, Kind::version, ""},
        {{"--help", "--bogus"}, Kind::help, ""},
        {{"--bogus", "--help"}, Kind::unknown, "--bogus"},
        {{"--Mini"}, Kind::unknown, "--Mini"},
        {{"-mini"}, Kind::unknown, "-mini"},
        {{"--mini=1"}, Kind::unknown, "--mini=1"},
        {{"--wait-pid", "12"}, Kind::unknown, "--wait-pid"},
        {{"--HELP"}, Kind::unknown, "--HELP"},
        {{"-V"}, Kind::unknown, "-V"},
        {{"https://example.org/"}, Kind::unknown, "https://example.org/"},
        {{""}, Kind::unknown, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto got = request(c.arguments);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.argument, c.argument);
    }
    // Only the program's path: nothing asked.
    EXPECT_EQ(read_command_line(std::vector<std::string>{"--help"}).kind, Kind::run);
}

TEST(StartupArgumentsTest, TheUsageNamesEveryOptionTheProgramAccepts)
{
    const std::string usage = usage_text();
    for (const char* option : {"--mini", "--wait-pid=PID", "-h, --help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    EXPECT_TRUE(usage.starts_with("Usage: vessa "));
    EXPECT_EQ(version_line("0.9.98"), "Vessa 0.9.98\n");
}

} // namespace
} // namespace vessa::desktop
