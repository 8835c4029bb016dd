#include "platform/process/child_process.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/app/process_launch.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::platform {
namespace {

// The programs the package only recommends, and the others Vessa runs, are named with the package
// that brings them when they are missing; by path or by bare name alike.
TEST(ChildProcessTest, AMissingProgramIsNamedWithThePackageThatBringsIt)
{
    struct Case {
        const char* program;
        const char* package;
    };
    for (const auto& [program, package] : {Case{"/usr/bin/pkexec", "pkexec"}, Case{"xdg-open", "xdg-utils"},
             Case{"/usr/sbin/setcap", "libcap2-bin"}, Case{"/usr/bin/apt-get", "apt"}}) {
        SCOPED_TRACE(program);
        const std::string text = missing_program_text(program);
        EXPECT_TRUE(text.starts_with("Vessa ")) << text;
        EXPECT_NE(text.find(std::string("Install the package ") + package + " (as root: apt install " + package + ")"),
            std::string::npos)
            << text;
    }
    EXPECT_EQ(missing_program_text("/opt/tool/frobnicate"), "/opt/tool/frobnicate: No such file or directory");

    const auto ran = run_to_end({"/nonexistent/vessa-test/pkexec", "--version"});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), missing_program_text("pkexec"));
    const auto started = start_detached({"/nonexistent/vessa-test/setcap"});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), missing_program_text("setcap"));
    // Any other failure keeps the system's own text.
    EXPECT_EQ(run_to_end({"/"}).error(), "/: Permission denied");
}

// Opening a link on a system without xdg-utils: the failure says what to install.
TEST(ChildProcessTest, OpeningALinkWithoutXdgOpenSaysWhichPackageIsMissing)
{
    vessa::test::TempDir empty;
    const char* path = std::getenv("PATH");
    const std::optional<std::string> saved = path ? std::optional<std::string>(path) : std::nullopt;
    ::setenv("PATH", empty.path().c_str(), 1);
    const auto opened = open_with_system("https://example.org/");
    if (saved) {
        ::setenv("PATH", saved->c_str(), 1);
    }
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), missing_program_text("xdg-open"));
}

} // namespace
} // namespace vessa::platform
