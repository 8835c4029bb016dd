#include "desktop/engine/elevation.hpp"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::TestApp;

TEST(ElevationTest, PlanGrantsTheCapabilityThenRestartsWithWaitPid)
{
    const Relaunch plan = relaunch_plan("/opt/vessa/bin/vessa", 4321);
    ASSERT_EQ(plan.grant.size(), 4U);
    EXPECT_TRUE(plan.grant[0].ends_with("/pkexec"));
    EXPECT_TRUE(plan.grant[0].starts_with("/"));
    EXPECT_TRUE(plan.grant[1].ends_with("/setcap"));
    EXPECT_TRUE(plan.grant[1].starts_with("/"));
    EXPECT_EQ(plan.grant[2], "cap_net_raw+ep");
    EXPECT_EQ(plan.grant[3], "/opt/vessa/bin/vessa");
    EXPECT_EQ(plan.restart, (std::vector<std::string>{"/opt/vessa/bin/vessa", "--wait-pid=4321"}));
}

TEST(ElevationTest, ADeclinedPromptAnswersCancelledAndKeepsRunning)
{
    TestApp app;
    const Relaunch plan{{"/bin/sh", "-c", "echo 'Not authorized.' >&2; exit 126"}, {"/bin/true"}};
    const auto result = run_relaunch(app, plan);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_FALSE(app.exit_code().has_value());
}

TEST(ElevationTest, AFailedGrantAnswersTheToolsOwnText)
{
    TestApp app;
    const Relaunch plan{{"/bin/sh", "-c", "echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127"},
        {"/bin/true"}};
    const auto result = run_relaunch(app, plan);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Error executing command as another user: No authentication agent found.");
    EXPECT_FALSE(app.exit_code().has_value());

    const Relaunch silent{{"/bin/sh", "-c", "exit 3"}, {"/bin/true"}};
    EXPECT_EQ(run_relaunch(app, silent).error(), "granting the network capability on Linux failed with status 3");

    const Relaunch missing{{"/nonexistent/pkexec", "x"}, {"/bin/true"}};
    EXPECT_EQ(run_relaunch(app, missing).error(), "/nonexistent/pkexec: No such file or directory");
    EXPECT_FALSE(app.exit_code().has_value());
}

TEST(ElevationTest, SuccessStartsTheNewCopyAndAsksToExitWithZero)
{
    vessa::test::TempDir folder;
    const auto marker = folder.path() / "started";
    TestApp app;
    const Relaunch plan{{"/bin/true"}, {"/bin/sh", "-c", "echo \"$0\" > '" + marker.string() + "'", "--wait-pid=99"}};
    ASSERT_TRUE(run_relaunch(app, plan));
    EXPECT_EQ(app.exit_code(), 0);
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string written;
    for (int i = 0; i < 100 && written.empty(); ++i) {
        std::ifstream(marker) >> written;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(written, "--wait-pid=99");
}

TEST(ElevationTest, ARestartThatCannotStartKeepsRunning)
{
    TestApp app;
    const Relaunch plan{{"/bin/true"}, {"/nonexistent/vessa", "--wait-pid=1"}};
    const auto result = run_relaunch(app, plan);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "/nonexistent/vessa: No such file or directory");
    EXPECT_FALSE(app.exit_code().has_value());
}

} // namespace
} // namespace vessa::desktop
