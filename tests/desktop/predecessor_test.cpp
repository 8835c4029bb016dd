#include "desktop/predecessor.hpp"

#include <chrono>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/process_table.hpp"
#include "tests/support/load_allowance.hpp"

extern char** environ;

namespace vessa::desktop {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A child process that sleeps for `seconds`, collected (or killed) when the test ends.
class SleepingChild {
public:
    explicit SleepingChild(const char* seconds)
    {
        char program[] = "/bin/sleep";
        char* argv[] = {program, const_cast<char*>(seconds), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program, nullptr, nullptr, argv, environ), 0);
    }
    ~SleepingChild()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

private:
    pid_t pid_ = 0;
};

milliseconds timed_wait(std::uint32_t pid, milliseconds limit, milliseconds poll = kPredecessorPoll)
{
    const auto start = Clock::now();
    wait_for_process_end(pid, limit, poll);
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(PredecessorTest, TheLimitsAreTenSecondsAndATenthOfASecond)
{
    EXPECT_EQ(kPredecessorLimit, std::chrono::seconds(10));
    EXPECT_EQ(kPredecessorPoll, milliseconds(100));
}

TEST(PredecessorTest, AProcessThatIsGoneCostsNoWait)
{
    pid_t pid = 0;
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_FALSE(platform::process_running(static_cast<std::uint32_t>(pid)));
    // Neither a wait of the limit nor a poll before the first look, each 20 s here.
    EXPECT_LT(timed_wait(static_cast<std::uint32_t>(pid), milliseconds(20000), milliseconds(20000)), test::kLoadAllowance);
    // Ids that cannot name one process.
    EXPECT_FALSE(platform::process_running(0));
    EXPECT_FALSE(platform::process_running(4294967295U));
}

TEST(PredecessorTest, WaitsUntilTheProcessEnds)
{
    // Timed from before the child starts: it ends half a second after that at the earliest, however
    // long a busy machine takes between its start and the wait's.
    const auto start = Clock::now();
    SleepingChild child("0.5");
    EXPECT_TRUE(platform::process_running(child.pid()));
    // The child is ours and stays a zombie once it ends: that counts as ended.
    wait_for_process_end(child.pid(), milliseconds(20000), kPredecessorPoll);
    const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_GE(waited, milliseconds(500));
    // Ended with the child, within a poll, not at the 20 s limit.
    EXPECT_LT(waited, milliseconds(500) + kPredecessorPoll + test::kLoadAllowance);
}

// With polls of whole seconds, the limit and a poll too many show as whole seconds, which no load
// adds: a limit of 5 s looked at every 4 s ends at the second poll, 8 s in; a limit twice as long,
// or a poll too many, at the third, 12 s in.
TEST(PredecessorTest, GivesUpAtTheLimitPlusAtMostOnePoll)
{
    SleepingChild child("30");
    const milliseconds poll(4000);
    const auto waited = timed_wait(child.pid(), milliseconds(5000), poll);
    EXPECT_GE(waited, 2 * poll);
    EXPECT_LT(waited, 2 * poll + test::kLoadAllowance);
    // The process itself never ends while it waits.
    EXPECT_GE(timed_wait(static_cast<std::uint32_t>(::getpid()), milliseconds(300)), milliseconds(300));
}

} // namespace
} // namespace vessa::desktop
