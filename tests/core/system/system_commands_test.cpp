#include "core/system/system_commands.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/system/system_info_reader.hpp"

namespace vessa::system {
namespace {

using json::Json;

std::shared_ptr<state::EngineState> engine_with_reader()
{
    state::EngineStateInputs inputs;
    inputs.system_info = std::make_shared<system::SystemInfoReader>();
    return state::make_engine_state(std::move(inputs));
}

TEST(SystemCommandsTest, SortAndCutTable)
{
    using P = system::ProcessReading;
    const std::vector<P> readings = {
        {1, "a", 5.0f, 300}, {2, "b", 50.0f, 100}, {3, "c", NAN, 900}, {4, "d", 5.0f, 900}, {5, "e", 20.0f, 50}};
    const struct {
        std::string_view sort_by;
        std::uint32_t limit;
        std::vector<std::uint32_t> pids;
    } cases[] = {
        {"memory", 5, {3, 4, 1, 2, 5}},
        {"memory", 2, {3, 4}},
        {"cpu", 10, {2, 5, 1, 4, 3}},
        {"Memory", 10, {2, 5, 1, 4, 3}},
        {"", 3, {2, 5, 1}},
        {"memory", 0, {}},
    };
    for (const auto& c : cases) {
        auto processes = readings;
        sort_and_cut_processes(processes, c.sort_by, c.limit);
        std::vector<std::uint32_t> pids;
        for (const auto& p : processes) {
            pids.push_back(p.pid);
        }
        EXPECT_EQ(pids, c.pids) << c.sort_by << " " << c.limit;
    }
}

TEST(SystemCommandsTest, SnapshotHasEveryKeyAndNullGpuBeforeASample)
{
    Runtime runtime;
    const auto engine = engine_with_reader();
    const auto snapshot = runtime.block_on(get_system_snapshot(engine));
    ASSERT_TRUE(snapshot);
    const Json& s = *snapshot;
    std::vector<std::string> keys;
    for (const auto& [key, value] : s.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"cpuPct", "cpuPerCore", "memUsedBytes", "memTotalBytes", "gpu"}));
    EXPECT_TRUE(s["cpuPct"].is_number());
    EXPECT_GE(s["cpuPct"].get<double>(), 0.0);
    EXPECT_LE(s["cpuPct"].get<double>(), 100.0);
    EXPECT_FALSE(s["cpuPerCore"].empty());
    EXPECT_LE(s["memUsedBytes"].get<std::uint64_t>(), s["memTotalBytes"].get<std::uint64_t>());
    EXPECT_TRUE(s["gpu"].is_null());

    engine->gpu_sample->with([](std::optional<state::GpuSnapshot>& slot) { slot = state::GpuSnapshot{7.0f, 12}; });
    EXPECT_EQ((*runtime.block_on(get_system_snapshot(engine)))["gpu"].dump(), R"({"usagePct":7.0,"dedicatedMemBytes":12})");

    // Without a reader the figures are null, not zero.
    const auto bare = runtime.block_on(get_system_snapshot(state::make_engine_state({})));
    EXPECT_EQ(bare->dump(), R"({"cpuPct":null,"cpuPerCore":[],"memUsedBytes":null,"memTotalBytes":null,"gpu":null})");
}

TEST(SystemCommandsTest, ProcessListFindsAChildByMemoryAndCpu)
{
    Runtime runtime;
    const auto engine = engine_with_reader();
    const auto list = runtime.block_on(get_processes(engine, "memory", 100'000));
    ASSERT_FALSE(list.empty());
    bool found_self = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].size(), 5U);
        if (i > 0) {
            EXPECT_GE(list[i - 1]["memBytes"].get<std::uint64_t>(), list[i]["memBytes"].get<std::uint64_t>());
        }
        if (list[i]["pid"] == static_cast<std::uint32_t>(::getpid())) {
            found_self = true;
            EXPECT_EQ(list[i]["canEnd"], false) << "the program never offers to end itself";
        }
    }
    EXPECT_TRUE(found_self);
    EXPECT_EQ(runtime.block_on(get_processes(engine, "cpu", 3)).size(), 3U);
}

TEST(SystemCommandsTest, EndIsOfferedForTheUsersOwnProcessesOrWithTheRightToEndAny)
{
    using P = system::ProcessReading;
    const EndRights user{.real_uid = 1000, .effective_uid = 1000, .any_process = false, .self_pid = 500};
    const EndRights setuid{.real_uid = 1000, .effective_uid = 0, .any_process = false, .self_pid = 500};
    const EndRights admin{.real_uid = 0, .effective_uid = 0, .any_process = true, .self_pid = 500};
    const struct {
        P process;
        EndRights rights;
        bool offered;
    } cases[] = {
        {{42, "editor", 0.0f, 0, 1000}, user, true},
        {{42, "sshd", 0.0f, 0, 0}, user, false},
        {{42, "other", 0.0f, 0, 1001}, user, false},
        {{42, "unknown", 0.0f, 0, std::nullopt}, user, false},
        {{42, "sshd", 0.0f, 0, 0}, setuid, true},
        {{42, "other", 0.0f, 0, 1001}, admin, true},
        {{42, "unknown", 0.0f, 0, std::nullopt}, admin, true},
        {{1, "init", 0.0f, 0, 1000}, admin, false},
        {{0, "idle", 0.0f, 0, 1000}, admin, false},
        {{500, "vessa", 0.0f, 0, 1000}, user, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(may_end(c.process, c.rights), c.offered) << c.process.name << " " << c.rights.effective_uid;
        EXPECT_EQ(process_info_json(c.process, c.rights)["canEnd"], c.offered) << c.process.name;
    }
}

// A child that sleeps until it is ended.
pid_t start_sleeper()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "60", nullptr);
        ::_exit(127);
    }
    return child;
}

TEST(SystemCommandsTest, KillEndsAChildAndRefusesInitItselfAndUnknownIds)
{
    Runtime runtime;
    const auto engine = engine_with_reader();
    const auto kill = [&](std::uint32_t pid) { return runtime.block_on(kill_process(engine, pid)); };

    const pid_t child = start_sleeper();
    ASSERT_GT(child, 0);
    const auto ended = kill(static_cast<std::uint32_t>(child));
    EXPECT_TRUE(ended) << ended.error();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // The reaped child's id is free now (and the reader is refreshed before it answers).
    EXPECT_EQ(kill(static_cast<std::uint32_t>(child)).error(), "no such process: " + std::to_string(child));
    EXPECT_EQ(kill(0).error(), "no such process: 0");
    EXPECT_EQ(kill(1).error(), "failed to terminate process 1 (it may require elevated permissions)");
    const auto self = static_cast<std::uint32_t>(::getpid());
    EXPECT_EQ(kill(self).error(),
        "failed to terminate process " + std::to_string(self) + " (it may require elevated permissions)");
    EXPECT_EQ(kill(4'000'000'000U).error(), "no such process: 4000000000");
}

// Runs `ask` in a child process that dropped to the user nobody, and returns the text it
// answered.
std::string answer_as_other_user(const std::function<std::string()>& ask)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "no pipe";
    }
    const pid_t asker = ::fork();
    if (asker == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const std::string text = ask();
        (void)!::write(pipe_fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    ::waitpid(asker, nullptr, 0);
    return text;
}

TEST(SystemCommandsTest, APermissionRefusalAnswersTheElevatedPermissionsText)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process as another user";
    }
    const auto engine = engine_with_reader();
    // A child owned by another user, ended from a process that dropped its privileges.
    const pid_t child = start_sleeper();
    ASSERT_GT(child, 0);
    const std::string text = answer_as_other_user([&] {
        Runtime inner(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        const auto answer = inner.block_on(kill_process(engine, static_cast<std::uint32_t>(child)));
        return answer ? std::string("ok") : answer.error();
    });
    EXPECT_EQ(text, "failed to terminate process " + std::to_string(child) + " (it may require elevated permissions)");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(SystemCommandsTest, AnotherUserIsOfferedToEndOnlyItsOwnProcesses)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process as another user";
    }
    const auto engine = engine_with_reader();
    const pid_t roots = start_sleeper();
    ASSERT_GT(roots, 0);
    const std::string text = answer_as_other_user([&] {
        const pid_t own = start_sleeper();
        Runtime inner(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        const auto list = inner.block_on(get_processes(engine, "memory", 100'000));
        std::string seen;
        for (const pid_t pid : {roots, own}) {
            for (const auto& row : list) {
                if (row["pid"] == static_cast<std::uint32_t>(pid)) {
                    seen += row["canEnd"].get<bool>() ? "yes " : "no ";
                }
            }
        }
        ::kill(own, SIGKILL);
        return seen;
    });
    ::kill(roots, SIGKILL);
    ::waitpid(roots, nullptr, 0);
    EXPECT_EQ(text, "no yes ");
}

} // namespace
} // namespace vessa::system
