// The whole program on an X display (Xvfb under the test command) with a session bus: its main
// window maps and carries the class and application id the menu entry names, and second starts
// hand their command line to it: "--mini" brings up the widget, a bare start shows the main
// window, and "--Mini" (options are case-sensitive) is refused before anything is handed over.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/running_vessa.hpp"
#include "tests/support/source_tree.hpp"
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

// The X11 properties by which a dock or task switcher ties a window to its menu entry.
std::string identity_properties(const std::string& title)
{
    return command_output("xprop -name '" + title + "' WM_CLASS _GTK_APPLICATION_ID 2>&1");
}

// The StartupWMClass= of the menu entry the package installs.
std::string menu_entry_window_class()
{
    std::ifstream entry(test::source_path("packaging/com.tavrin.vessa.desktop"));
    const std::string key = "StartupWMClass=";
    for (std::string line; std::getline(entry, line);) {
        if (line.starts_with(key)) {
            return line.substr(key.size());
        }
    }
    return {};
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
    ASSERT_TRUE(eventually("Vessa by Tavrin", 120s)) << "the main window never mapped";
    EXPECT_FALSE(window_viewable("Vessa Widget"));

    // Every window is the application's: its class (instance and class name) is the one the menu
    // entry's StartupWMClass names, and it carries the application id of the entry's file name.
    const std::string window_class = menu_entry_window_class();
    EXPECT_EQ(window_class, "com.tavrin.vessa");
    const std::string expected = "WM_CLASS(STRING) = \"" + window_class + "\", \"" + window_class + "\"\n"
                                 "_GTK_APPLICATION_ID(UTF8_STRING) = \"com.tavrin.vessa\"\n";
    EXPECT_EQ(identity_properties("Vessa by Tavrin"), expected);

    RunningVessa mini(home.path(), {"--mini"}, Display::inherited);
    EXPECT_EQ(mini.wait_for_exit(30s), 0) << "a second start hands over and ends";
    EXPECT_TRUE(eventually("Vessa Widget", 120s)) << "--mini turns the widget on in the running instance";
    EXPECT_EQ(identity_properties("Vessa Widget"), expected);

    RunningVessa unknown(home.path(), {"--Mini"}, Display::inherited);
    EXPECT_EQ(unknown.wait_for_exit(30s), 2) << "an unknown option is refused";

    RunningVessa other(home.path(), {}, Display::inherited);
    EXPECT_EQ(other.wait_for_exit(30s), 0);
    EXPECT_TRUE(window_viewable("Vessa by Tavrin"));

    vessa.terminate();
    EXPECT_TRUE(vessa.wait_for_exit(30s).has_value());
}

} // namespace
} // namespace vessa::desktop
