#include "core/runtime/runtime.hpp"

#include <memory>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "core/runtime/blocking.hpp"
#include "core/runtime/cancel_flag.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;

TEST(RuntimeTest, UsesAtLeastTwoIoThreads)
{
    Runtime one({.io_threads = 1, .blocking_threads = 1});
    EXPECT_EQ(one.io_thread_count(), 2u);
    Runtime fallback({.io_threads = 0, .blocking_threads = 1});
    // The hardware's concurrency, at most 4: the coroutines mostly wait.
    EXPECT_EQ(fallback.io_thread_count(), std::max(2u, std::min(4u, std::thread::hardware_concurrency())));
}

TEST(RuntimeTest, FailingDetachedTaskIsLoggedAndTheRuntimeCarriesOn)
{
    Runtime runtime({.io_threads = 2, .blocking_threads = 2});
    testing::internal::CaptureStderr();
    std::promise<void> failed;
    auto probe = [&]() -> awaitable<void> {
        co_await sleep_for(1ms);
        failed.set_value();
        throw std::runtime_error("probe exploded");
    };
    runtime.spawn_detached(probe(), "gateway probe");
    failed.get_future().wait();
    // A handler that throws outside any coroutine must not end its thread or the process either.
    boost::asio::post(runtime.executor(), [] { throw std::logic_error("bad handler"); });
    EXPECT_EQ(runtime.block_on([]() -> awaitable<int> { co_return 7; }()), 7);

    // Both threads still serve: two coroutines that wait for each other finish.
    // The detached one may still be leaving its loop when the test ends: it shares the count, not a reference.
    auto arrived = std::make_shared<std::atomic<int>>(0);
    auto meet = [](std::shared_ptr<std::atomic<int>> count) -> awaitable<void> {
        ++*count;
        while (*count < 2) {
            std::this_thread::sleep_for(1ms); // each holds its own thread on purpose
        }
        co_return;
    };
    runtime.spawn_detached(meet(arrived), "first");
    runtime.block_on(meet(arrived));

    // Both threads were in the meeting at once, so each had finished what it took up before: the
    // thread that ran the throwing handler had logged it and gone back to serving. The log is
    // complete now, however late a busy machine ran either.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("task gateway probe failed: probe exploded"), std::string::npos) << log;
    EXPECT_NE(log.find("bad handler"), std::string::npos) << log;
}

TEST(RuntimeTest, BlockOnRefusesItsOwnThreadsAndAStoppedRuntime)
{
    Runtime runtime({.io_threads = 2, .blocking_threads = 2});
    const bool refused = runtime.block_on([&]() -> awaitable<bool> {
        try {
            runtime.block_on([]() -> awaitable<void> { co_return; }());
        } catch (const std::logic_error&) {
            co_return true;
        }
        co_return false;
    }());
    EXPECT_TRUE(refused);
    runtime.stop();
    runtime.stop();
    EXPECT_THROW(runtime.block_on([]() -> awaitable<void> { co_return; }()), std::logic_error);
}

TEST(RuntimeTest, StopDestroysSuspendedTasksAndWaitsForRunningJobs)
{
    std::atomic<bool> job_finished{false};
    std::promise<void> job_started;
    std::promise<void> sleeper_suspended;
    auto alive = std::make_shared<int>(1);
    std::weak_ptr<int> watch = alive;
    {
        Runtime runtime({.io_threads = 2, .blocking_threads = 2});
        runtime.spawn_detached(
            [](std::shared_ptr<int> held, std::promise<void>& suspended) -> awaitable<void> {
                suspended.set_value();
                co_await sleep_for(1h);
                (void)held;
            }(std::move(alive), sleeper_suspended),
            "sleeper");
        auto job = [](std::atomic<bool>& finished, std::promise<void>& started) -> awaitable<void> {
            co_await run_blocking([&finished, &started] {
                started.set_value();
                std::this_thread::sleep_for(100ms);
                finished = true;
            });
        };
        runtime.spawn_detached(job(job_finished, job_started), "blocking");
        // Stop only once the job runs and the sleeper got to its wait, however slowly the
        // threads are scheduled on a loaded machine.
        job_started.get_future().wait();
        sleeper_suspended.get_future().wait();
    }
    EXPECT_TRUE(job_finished);
    // The suspended coroutine's frame, and what it held, went with the runtime.
    EXPECT_TRUE(watch.expired());
}

TEST(CancelFlagTest, CopiesShareOneFlag)
{
    CancelFlag flag;
    const CancelFlag copy = flag;
    EXPECT_FALSE(copy.is_cancelled());
    std::thread([flag] { flag.cancel(); }).join();
    EXPECT_TRUE(copy.is_cancelled());
    EXPECT_EQ(copy, flag);
    EXPECT_FALSE(CancelFlag() == flag);
}

} // namespace
} // namespace vessa
