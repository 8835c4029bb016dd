#include "desktop/engine/elevation.hpp"

#include <atomic>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/icmp/ping_group_range.hpp"
#include "platform/process/child_process.hpp"
#include "platform/process/root_owned_path.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::TestApp;
using test::eventually;

const GrantTurnedOff kGrantLeftOn = [] { return false; };

// The capability goes to the helper beside the program, never to the program that runs the
// toolkit.
TEST(ElevationTest, PlanGrantsTheCapabilityToTheHelperThenRestartsWithWaitPid)
{
    const Relaunch plan = relaunch_plan("/opt/vessa/bin/vessa", 4321);
    ASSERT_EQ(plan.grant.size(), 4U);
    EXPECT_TRUE(plan.grant[0].ends_with("/pkexec"));
    EXPECT_TRUE(plan.grant[0].starts_with("/"));
    EXPECT_TRUE(plan.grant[1].ends_with("/setcap"));
    EXPECT_TRUE(plan.grant[1].starts_with("/"));
    EXPECT_EQ(plan.grant[2], "cap_net_raw+ep");
    EXPECT_EQ(plan.grant[3], "/opt/vessa/bin/vessa-icmp-helper");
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

    // A system without pkexec (the package only recommends it): the text says what to install.
    const Relaunch missing{{"/nonexistent/pkexec", "x"}, {"/bin/true"}};
    EXPECT_EQ(run_relaunch(app, missing).error(),
        "Vessa asks for an administrator's password through pkexec, which is not installed. Install the package "
        "pkexec (as root: apt install pkexec) and try again.");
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
    // The new copy starts when the machine gets to it.
    std::string written;
    EXPECT_TRUE(eventually([&] {
        std::ifstream(marker) >> written;
        return !written.empty();
    }));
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

// Only a file that root alone can change, down every folder above it, may be given the
// capability: anywhere else the user's own processes could swap the file while the password
// prompt is open.
TEST(ElevationTest, OnlyAProgramRootAloneCanChangeIsGranted)
{
    EXPECT_EQ(platform::root_only_problem("/usr/bin/true"), std::nullopt);
    EXPECT_EQ(grant_refusal("/usr/bin/true", false), std::nullopt);

    // base/open/bin/vessa: a folder everyone may write above root's own folder and file.
    vessa::test::TempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const auto open = base.path() / "open";
    const auto folder = open / "bin";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const auto program = folder / "vessa";
    std::ofstream(program) << "#!/bin/sh\n";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string problem;
    };
    const Case cases[] = {
        {"a folder above that others can write", [] {}, open.string() + " can be changed by others"},
        {"the file of another user", [&] { ASSERT_EQ(::chown(program.c_str(), 1000, 0), 0); },
            program.string() + " is owned by user 1000"},
        {"a file its group can write", [&] {
             ASSERT_EQ(::chown(program.c_str(), 0, 0), 0);
             ASSERT_EQ(::chmod(program.c_str(), 0775), 0);
         }, program.string() + " can be changed by its group"},
        {"its own folder of another user", [&] {
             ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
             ASSERT_EQ(::chown(folder.c_str(), 1000, 1000), 0);
         }, folder.string() + " is owned by user 1000"},
        {"a folder where the file goes", [&] {
             std::filesystem::remove(program);
             std::filesystem::create_directory(program);
         }, program.string() + " is not a regular file"},
        {"a path that does not exist", [&] { std::filesystem::remove(program); },
            program.string() + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(platform::root_only_problem(program), c.problem);
        const auto refusal = grant_refusal(program.string(), false);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find("and " + c.problem + ". Install Vessa in a folder owned by root"), std::string::npos)
            << *refusal;
        EXPECT_NE(refusal->find("net.ipv4.ping_group_range"), std::string::npos);
        EXPECT_NE(refusal->find("vessa-icmp-helper"), std::string::npos);
        EXPECT_EQ(refusal->find("Windows"), std::string::npos);
    }
    // Where datagram sockets are allowed no right is needed, so none is granted, however well
    // the helper is installed.
    EXPECT_EQ(grant_refusal("/usr/bin/true", true),
        "Vessa needs no extra rights on this system: net.ipv4.ping_group_range already lets your group send ICMP "
        "echoes without them. Restart Vessa to use them.");
    EXPECT_EQ(platform::root_only_problem("relative/vessa"), "relative/vessa is not an absolute path");
}

TEST(ElevationTest, PingGroupRangeTextDecidesWhoMaySendEchoes)
{
    const gid_t groups[] = {1000, 27};
    struct Case {
        const char* text;
        bool allowed;
    };
    const Case cases[] = {
        {"1\t0\n", false},         // the kernel's default: nobody
        {"0\t2147483647\n", true}, // everybody
        {"27 27", true},
        {"1000\t1000", true},
        {"1001 2000", false},
        {"0", false},
        {"", false},
        {"0 2147483647 x", false},
        {"-1 5", false},
    };
    for (const auto& [text, allowed] : cases) {
        EXPECT_EQ(platform::ping_group_range_allows(text, groups), allowed) << text;
    }
    EXPECT_FALSE(platform::ping_group_range_allows("0 2147483647", {}));
}

TEST(ElevationTest, TheProgramPathLosesTheMarkOfAReplacedFile)
{
    EXPECT_EQ(platform::without_deleted_mark("/usr/bin/vessa (deleted)"), "/usr/bin/vessa");
    EXPECT_EQ(platform::without_deleted_mark("/usr/bin/vessa"), "/usr/bin/vessa");
    EXPECT_EQ(platform::without_deleted_mark("/opt/a (deleted) b"), "/opt/a (deleted) b");
    const auto own = platform::own_executable_path();
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(std::filesystem::equivalent(*own, "/proc/self/exe"));
}

// The password prompt may stay open for minutes: the call returns at once and is answered when
// the grant ends, so the event loop (every window, or the whole browser transport) goes on.
TEST(ElevationTest, TheGrantRunsOffTheCallingThreadAndAnswersWhenItEnds)
{
    vessa::test::TempDir folder;
    const auto marker = folder.path() / "granted";
    TestApp app;
    {
        auto call = test::make_call("relaunch_as_admin", Json::object());
        const Relaunch plan{{"/bin/sh", "-c", "sleep 1; touch '" + marker.string() + "'; exit 126"}, {"/bin/true"}};
        relaunch_later(app, "/usr/bin/true", plan, kGrantLeftOn, LaterReply(call->reply));
        EXPECT_FALSE(call->reply->answered()) << "answered before the grant ended";
        ASSERT_TRUE(call->reply->wait());
        EXPECT_TRUE(std::filesystem::exists(marker));
        EXPECT_TRUE(call->reply->rejected());
        EXPECT_EQ(call->reply->value(), Json("cancelled"));
        EXPECT_FALSE(app.exit_code().has_value());
    }
    {
        auto call = test::make_call("relaunch_as_admin", Json::object());
        const Relaunch plan{{"/bin/true"}, {"/bin/true"}};
        relaunch_later(app, "/usr/bin/true", plan, kGrantLeftOn, LaterReply(call->reply));
        ASSERT_TRUE(call->reply->wait());
        EXPECT_FALSE(call->reply->rejected());
        EXPECT_EQ(call->reply->value(), Json(nullptr));
        EXPECT_TRUE(eventually([&] { return app.exit_code() == 0; }));
    }
}

// The user quits while the password prompt is open: when the grant ends, the ended application
// is not touched and no new copy starts.
TEST(ElevationTest, QuittingDuringThePromptStartsNoNewCopy)
{
    vessa::test::TempDir folder;
    const auto prompting = folder.path() / "prompting";
    const auto restarted = folder.path() / "restarted";
    auto app = std::make_unique<TestApp>();
    auto call = test::make_call("relaunch_as_admin", Json::object());
    const Relaunch plan{{"/bin/sh", "-c", "touch '" + prompting.string() + "'; sleep 1"},
        {"/bin/sh", "-c", "touch '" + restarted.string() + "'"}};
    relaunch_later(*app, "/usr/bin/true", plan, kGrantLeftOn, LaterReply(call->reply));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(prompting); }));
    app.reset();
    ASSERT_TRUE(call->reply->wait());
    EXPECT_TRUE(call->reply->rejected());
    EXPECT_EQ(call->reply->value(), Json("Vessa has quit"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(restarted));
}

// A program that may not be granted is refused at once, and nothing runs.
TEST(ElevationTest, AnUntrustedProgramIsRefusedWithoutRunningTheGrant)
{
    vessa::test::TempDir folder;
    const auto marker = folder.path() / "granted";
    const auto program = folder.path() / "vessa";
    std::ofstream(program) << "x";
    // Writable by everybody: refused whatever holds the temporary folders.
    ASSERT_EQ(::chmod(program.c_str(), 0777), 0);
    TestApp app;
    auto call = test::make_call("relaunch_as_admin", Json::object());
    const Relaunch plan{{"/bin/sh", "-c", "touch '" + marker.string() + "'"}, {"/bin/true"}};
    relaunch_later(app, program.string(), plan, kGrantLeftOn, LaterReply(call->reply));
    ASSERT_TRUE(call->reply->answered());
    EXPECT_TRUE(call->reply->rejected());
    EXPECT_EQ(call->reply->value(), Json(*grant_refusal(program.string(), platform::unprivileged_icmp_allowed())));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(app.exit_code().has_value());
}

// Where an administrator turned the grant off, the call is refused with that reason and no prompt
// opens: a grant made anyway would go against the administrator and be gone at the next upgrade.
TEST(ElevationTest, AGrantAnAdministratorTurnedOffIsRefusedWithoutThePrompt)
{
    vessa::test::TempDir folder;
    const auto marker = folder.path() / "granted";
    TestApp app;
    auto call = test::make_call("relaunch_as_admin", Json::object());
    const Relaunch plan{{"/bin/sh", "-c", "touch '" + marker.string() + "'"}, {"/bin/true"}};
    std::atomic<bool> asked = false;
    relaunch_later(app, "/usr/bin/true", plan, [&] { return asked = true; }, LaterReply(call->reply));
    ASSERT_TRUE(call->reply->wait());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(call->reply->rejected());
    EXPECT_EQ(call->reply->value(), Json(std::string(grant_turned_off_refusal)));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(app.exit_code().has_value());
}

} // namespace
} // namespace vessa::desktop
