// The whole program on an X display (Xvfb under the test command) with a session bus: its main
// window maps, and second starts hand their command line to it: "--mini" brings up the widget,
// "--Mini" (not the widget switch: options are case-sensitive) shows the main window.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/running_vessa.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;
using test::Display;
using test::RunningVessa;

std::string command_output(const std::string& command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        return output;
    }
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe.get())) {
        output += chunk.data();
    }
    return output;
}

// Whether a top-level window with exactly this title is mapped and viewable on the display.
bool window_viewable(const std::string& title)
{
    return command_output("xwininfo -name '" + title + "' 2>/dev/null").find("Map State: IsViewable") !=
           std::string::npos;
}

bool eventually(const std::string& title, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (window_viewable(title)) {
            return true;
        }
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

TEST(GuiProgramDesktopTest, MainWindowMapsAndSecondStartsReachTheRunningInstance)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the X display the test command provides";
    }
    ASSERT_TRUE(std::filesystem::exists(test::vessa_program_path()));
    vessa::test::TempDir home;
    RunningVessa vessa(home.path(), {}, Display::inherited);
    ASSERT_TRUE(eventually("Vessa by Tavrin", 60s)) << "the main window never mapped";
    EXPECT_FALSE(window_viewable("Vessa Widget"));

    RunningVessa mini(home.path(), {"--mini"}, Display::inherited);
    EXPECT_EQ(mini.wait_for_exit(30s), 0) << "a second start hands over and ends";
    EXPECT_TRUE(eventually("Vessa Widget", 30s)) << "--mini turns the widget on in the running instance";

    RunningVessa other(home.path(), {"--Mini"}, Display::inherited);
    EXPECT_EQ(other.wait_for_exit(30s), 0);
    EXPECT_TRUE(window_viewable("Vessa by Tavrin"));

    vessa.terminate();
    EXPECT_TRUE(vessa.wait_for_exit(30s).has_value());
}

} // namespace
} // namespace vessa::desktop
