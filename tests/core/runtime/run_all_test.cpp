#include "core/runtime/run_all.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"
#include "tests/support/load_allowance.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using Clock = std::chrono::steady_clock;

class RunAllTest : public testing::Test {
protected:
    Runtime runtime{{.io_threads = 4, .blocking_threads = 4}};
};

awaitable<std::string> label_after(std::chrono::milliseconds delay, int index)
{
    co_await sleep_for(delay);
    co_return "task " + std::to_string(index);
}

// How many tasks have started, and how many were between their start and their end at once.
struct RunAllInFlight {
    std::atomic<int> started{0};
    std::atomic<int> now{0};
    std::atomic<int> most{0};
};

// label_after, once `all` tasks have started: run one after another, the first would wait alone
// (for 10 s at most, so that the case fails instead of hanging).
awaitable<std::string> label_once_all_started(RunAllInFlight& in_flight, int all, std::chrono::milliseconds delay, int index)
{
    ++in_flight.started;
    const int count = ++in_flight.now;
    for (int seen = in_flight.most.load(); count > seen && !in_flight.most.compare_exchange_weak(seen, count);) {
    }
    for (int waited = 0; in_flight.started.load() < all && waited < 10'000; ++waited) {
        co_await sleep_for(1ms);
    }
    auto label = co_await label_after(delay, index);
    --in_flight.now;
    co_return label;
}

TEST_F(RunAllTest, ResultsComeInInputOrderWhateverOrderTheyFinishIn)
{
    RunAllInFlight in_flight;
    std::vector<awaitable<std::string>> tasks;
    for (int i = 0; i < 6; ++i) {
        // The first task finishes last.
        tasks.push_back(label_once_all_started(in_flight, 6, std::chrono::milliseconds(300 * (6 - i)), i));
    }
    const auto results = runtime.block_on(run_all(std::move(tasks)));
    EXPECT_EQ(results, (std::vector<std::string>{"task 0", "task 1", "task 2", "task 3", "task 4", "task 5"}));
    // Concurrent: all six were out at once, where one after another only one ever is.
    EXPECT_EQ(in_flight.most, 6);

    EXPECT_TRUE(runtime.block_on(run_all(std::vector<awaitable<std::string>>{})).empty());
    runtime.block_on(run_all(std::vector<awaitable<void>>{}));
}

TEST_F(RunAllTest, FirstExceptionIsRethrownAfterAllFinished)
{
    std::atomic<int> finished{0};
    auto task = [&](int index, std::chrono::milliseconds delay) -> awaitable<int> {
        co_await sleep_for(delay);
        ++finished;
        if (index == 1 || index == 2) {
            throw std::runtime_error("task " + std::to_string(index) + " failed");
        }
        co_return index;
    };
    std::vector<awaitable<int>> tasks;
    tasks.push_back(task(0, 5ms));
    tasks.push_back(task(1, 60ms));
    tasks.push_back(task(2, 1ms));
    tasks.push_back(task(3, 80ms));
    try {
        runtime.block_on(run_all(std::move(tasks)));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 1 failed");
    }
    EXPECT_EQ(finished, 4);
}

TEST_F(RunAllTest, VoidTasksAllRun)
{
    std::atomic<int> ran{0};
    auto task = [&]() -> awaitable<void> {
        co_await sleep_for(5ms);
        ++ran;
    };
    std::vector<awaitable<void>> tasks;
    for (int i = 0; i < 50; ++i) {
        tasks.push_back(task());
    }
    runtime.block_on(run_all(std::move(tasks)));
    EXPECT_EQ(ran, 50);
}

awaitable<int> answer_soon(int index)
{
    // One hop through the scheduler, so that the tasks finish on the other threads while the
    // group is still being started.
    co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    co_return index;
}

TEST_F(RunAllTest, TasksFinishingDuringTheStartDoNotPullTheGroupAway)
{
    for (int round = 0; round < 300; ++round) {
        std::vector<awaitable<int>> tasks;
        for (int i = 0; i < 16; ++i) {
            tasks.push_back(answer_soon(i));
        }
        const auto results = runtime.block_on(run_all(std::move(tasks)));
        ASSERT_EQ(results.size(), 16u);
        ASSERT_EQ(results.back(), 15);
    }
}

awaitable<void> sleep_noting_cancellation(std::chrono::milliseconds delay, std::atomic<int>& cancelled)
{
    try {
        co_await sleep_for(delay);
    } catch (const boost::system::system_error&) {
        ++cancelled;
        throw;
    }
}

TEST_F(RunAllTest, CancellingTheCallerCancelsEveryTask)
{
    std::atomic<int> cancelled{0};
    std::vector<awaitable<void>> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks.push_back(sleep_noting_cancellation(10s, cancelled));
    }
    const auto started = Clock::now();
    EXPECT_FALSE(runtime.block_on(with_time_limit(30ms, run_all(std::move(tasks)))));
    EXPECT_EQ(cancelled, 4);
    // Ends at the caller's limit: tasks left to run would have held the call for their 10 s.
    EXPECT_LT(Clock::now() - started, 30ms + test::kLoadAllowance);
}

// A blocking job that ends about when its limit does: the result and the timer complete together,
// on different threads, which is the race that once freed a cancellation slot under another thread.
awaitable<std::optional<int>> limited_job(int value, std::chrono::microseconds work, std::chrono::microseconds limit)
{
    auto job = [value, work] {
        std::this_thread::sleep_for(work);
        return value;
    };
    co_return co_await run_blocking_with_limit(limit, std::move(job));
}

// A blocking job that cannot end before `open` is set, however late its waiter's timer runs.
awaitable<std::optional<int>> gated_job(int value, std::shared_ptr<std::atomic<bool>> open, std::chrono::microseconds limit)
{
    auto job = [value, open] {
        while (!open->load()) {
            std::this_thread::sleep_for(1ms);
        }
        return value;
    };
    co_return co_await run_blocking_with_limit(limit, std::move(job));
}

TEST_F(RunAllTest, LimitedBlockingWaitsInsideRunAllSurviveTheirRaces)
{
    // Run under the sanitizers by the test build: a use-after-free there fails the test.
    int answered = 0;
    int gave_up = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<awaitable<std::optional<int>>> tasks;
        for (int i = 0; i < 12; ++i) {
            const auto work = std::chrono::microseconds((round * 7 + i * 13) % 1'500);
            const auto limit = std::chrono::microseconds((round * 11 + i * 5) % 1'500);
            tasks.push_back(limited_job(i, work, limit));
        }
        // The two ends that do not depend on timing.
        tasks.push_back(limited_job(100, 0us, 10s));
        auto open = std::make_shared<std::atomic<bool>>(false);
        tasks.push_back(gated_job(101, open, 0us));
        const auto results = runtime.block_on(run_all(std::move(tasks)));
        open->store(true);
        ASSERT_EQ(results.size(), 14u);
        for (std::size_t i = 0; i < 12; ++i) {
            if (results[i]) {
                ASSERT_EQ(*results[i], static_cast<int>(i));
                ++answered;
            } else {
                ++gave_up;
            }
        }
        ASSERT_EQ(results[12], 100);
        ASSERT_EQ(results[13], std::nullopt);
    }
    EXPECT_EQ(answered + gave_up, 150 * 12);
}

TEST_F(RunAllTest, CancellingRunAllWhileLimitedWaitsAreOutIsClean)
{
    for (int round = 0; round < 60; ++round) {
        std::vector<awaitable<std::optional<int>>> tasks;
        for (int i = 0; i < 8; ++i) {
            tasks.push_back(limited_job(i, std::chrono::microseconds(200 * i), std::chrono::milliseconds(1 + i % 3)));
        }
        // The outer limit lands while some waits are still out; whatever it finds, it returns.
        const auto outcome = runtime.block_on(
            with_time_limit(std::chrono::microseconds(300 + 100 * (round % 10)), run_all(std::move(tasks))));
        if (outcome) {
            ASSERT_EQ(outcome->size(), 8u);
        }
    }
}

} // namespace
} // namespace vessa
