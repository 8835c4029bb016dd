// Cases whose outcomes the test command must tell apart: every case skipped, some skipped, a skip
// claimed to be intended, skipped beside a failure, every case disabled, a helper role run by its
// parent, a program ended by a case (with or without its exit handlers, whatever status it asks
// for), and death tests whose child ends the process on purpose. Only
// tests/skips/check_skips.cmake runs them, registered as the real tests are.
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

TEST(EverySkipped, First)
{
    GTEST_SKIP() << "a prerequisite is missing";
}

TEST(EverySkipped, Second)
{
    GTEST_SKIP() << "a prerequisite is missing";
}

TEST(SomeSkipped, Runs)
{
    SUCCEED();
}

TEST(SomeSkipped, Skips)
{
    GTEST_SKIP() << "a prerequisite is missing";
}

// Whatever a case records about its skip, the skip is one: no case can make it acceptable where
// every prerequisite is installed.
TEST(SkipClaimedIntended, Skips)
{
    ::testing::Test::RecordProperty("skips_by_design", "1");
    GTEST_SKIP() << "claims to skip on purpose";
}

TEST(SkippedAndFailed, Skips)
{
    GTEST_SKIP() << "a prerequisite is missing";
}

TEST(SkippedAndFailed, Fails)
{
    ADD_FAILURE() << "this case fails on purpose";
}

TEST(AllPassed, Runs)
{
    SUCCEED();
}

TEST(EveryCaseDisabled, DISABLED_First)
{
    SUCCEED();
}

TEST(EveryCaseDisabled, DISABLED_Second)
{
    SUCCEED();
}

constexpr const char* kHelperRoleVariable = "VESSA_SKIP_CASES_ROLE";

// Run only by StartsItsHelper, in a child of its own; as a disabled case it is never a test.
TEST(HelperRole, DISABLED_Helper)
{
    if (!std::getenv(kHelperRoleVariable)) {
        GTEST_SKIP() << "a helper role, run only by another case";
    }
    SUCCEED();
}

TEST(HelperRole, StartsItsHelper)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kHelperRoleVariable) + "=helper");
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=HelperRole.DISABLED_Helper";
    std::string also_disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), also_disabled.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // 0 only when the helper ran and passed: a child that ran no case, or whose helper skipped,
    // ends with the skipped status, or fails with CI=true.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EndsEarly, Exits)
{
    std::exit(0);
}

TEST(EndsEarly, QuickExits)
{
    std::quick_exit(0);
}

TEST(EndsEarly, RunsAfter)
{
    SUCCEED();
}

// Ends that run no code of the process after them: no exit handler sees them.
TEST(EndsAtOnce, UnderscoreExits)
{
    ::_exit(0);
}

TEST(EndsAtOnce, CapitalExits)
{
    std::_Exit(0);
}

TEST(EndsAtOnce, EndsTheThreadGroup)
{
    ::syscall(SYS_exit_group, 0);
}

TEST(EndsAtOnce, RunsAfter)
{
    SUCCEED();
}

// The status a skipped run ends with, asked for by a case that ends the program.
TEST(EndsAtOnceAsSkipped, UnderscoreExits)
{
    ::_exit(77);
}

TEST(EndsAtOnceAsSkipped, RunsAfter)
{
    SUCCEED();
}

// A death test's child ends with the status its statement chooses, forked ("fast") or started
// again as a program of its own ("threadsafe").
TEST(DeathTestChild, Forked)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(::_exit(0), ::testing::ExitedWithCode(0), "");
}

TEST(DeathTestChild, StartedAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(::_exit(0), ::testing::ExitedWithCode(0), "");
}

// A process a case forks (as for a network namespace of its own) ends as it chooses, and the case
// goes on.
TEST(ForkedChild, EndsAtOnce)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

} // namespace
