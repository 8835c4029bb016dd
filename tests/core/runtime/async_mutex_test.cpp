#include "core/runtime/async_mutex.hpp"

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "core/runtime/blocking.hpp"
#include "core/runtime/locked.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;

class AsyncMutexTest : public testing::Test {
protected:
    Runtime runtime{{.io_threads = 4, .blocking_threads = 4}};
};

TEST_F(AsyncMutexTest, ExcludesManyCoroutinesOnSeveralThreads)
{
    AsyncMutex mutex;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    int counter = 0; // guarded by `mutex` only
    std::mutex threads_mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> rounds{0};
    const auto several_threads = [&] {
        const std::lock_guard lock(threads_mutex);
        return threads.size() > 1;
    };
    const auto deadline = std::chrono::steady_clock::now() + 30s;

    auto worker = [&]() -> awaitable<void> {
        // Twenty rounds each, and on until a second thread has taken part: a loaded machine may run
        // the first rounds all on one thread, which proves nothing of the exclusion.
        for (int round = 0; round < 20 || (!several_threads() && std::chrono::steady_clock::now() < deadline); ++round) {
            auto guard = co_await mutex.lock();
            if (inside.fetch_add(1) != 0) {
                ++overlaps;
            }
            {
                const std::lock_guard lock(threads_mutex);
                threads.insert(std::this_thread::get_id());
            }
            const int seen = counter;
            // Suspend while holding the lock, so other coroutines run and try to get in.
            co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
            counter = seen + 1;
            inside.fetch_sub(1);
            ++rounds;
        }
    };
    std::vector<awaitable<void>> workers;
    for (int i = 0; i < 100; ++i) {
        workers.push_back(worker());
    }
    runtime.block_on(run_all(std::move(workers)));
    EXPECT_GE(rounds, 2000);
    EXPECT_EQ(counter, rounds);
    EXPECT_EQ(overlaps, 0);
    EXPECT_GT(threads.size(), 1u);
}

TEST_F(AsyncMutexTest, WaitersGetTheLockInArrivalOrder)
{
    AsyncMutex mutex;
    std::vector<int> order;
    auto strand = boost::asio::make_strand(runtime.executor());
    std::promise<void> holder_has_lock;
    std::promise<void> release;

    // The holder keeps the lock until the test lets go, on another thread than the waiters.
    std::thread holder([&] {
        runtime.block_on([&]() -> awaitable<void> {
            auto guard = co_await mutex.lock();
            holder_has_lock.set_value();
            co_await run_blocking([&] { release.get_future().wait(); });
        }());
    });
    holder_has_lock.get_future().wait();

    // A strand starts its coroutines in the order they were spawned, so the waiters queue in order.
    constexpr int waiter_count = 10;
    std::atomic<int> done{0};
    auto waiter = [&](int index) -> awaitable<void> {
        auto guard = co_await mutex.lock();
        order.push_back(index);
        co_await sleep_for(1ms);
        ++done;
    };
    for (int i = 0; i < waiter_count; ++i) {
        spawn_detached(strand, waiter(i), "waiter");
    }
    std::this_thread::sleep_for(50ms);
    release.set_value();
    holder.join();
    while (done < waiter_count) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(AsyncMutexTest, UnlockHandsTheLockToTheWaiterWithoutBarging)
{
    AsyncMutex mutex;
    auto guard = mutex.try_lock();
    ASSERT_TRUE(guard.has_value());
    EXPECT_FALSE(mutex.try_lock().has_value());

    // The waiter runs on a context of its own that this thread runs step by step: it is queued for
    // the lock before the unlock, and has not run since, whatever the machine's load.
    boost::asio::io_context own;
    bool waiter_done = false;
    auto waiter = [&]() -> awaitable<void> {
        auto inner = co_await mutex.lock();
        co_await sleep_for(300ms);
        inner.unlock();
        waiter_done = true;
    };
    boost::asio::co_spawn(own, waiter(), boost::asio::detached);
    own.poll();
    ASSERT_FALSE(waiter_done);
    guard->unlock();
    EXPECT_FALSE(guard->owns_lock());
    // The queued waiter owns the lock now, even before it has run: a newcomer cannot take it.
    EXPECT_FALSE(mutex.try_lock().has_value());
    own.run();
    EXPECT_TRUE(waiter_done);
    EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST_F(AsyncMutexTest, MovedGuardReleasesOnce)
{
    AsyncMutex mutex;
    {
        auto first = mutex.try_lock();
        ASSERT_TRUE(first.has_value());
        AsyncMutex::Guard moved = std::move(*first);
        EXPECT_FALSE(first->owns_lock());
        EXPECT_TRUE(moved.owns_lock());
        EXPECT_FALSE(mutex.try_lock().has_value());
    }
    EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST_F(AsyncMutexTest, LockedValuesShowTheirLockKind)
{
    AsyncLocked<std::vector<int>> readings;
    PlainLocked<int> misses(0);

    auto add = [&](int value) -> awaitable<void> {
        auto access = co_await readings.lock();
        access->push_back(value);
        co_await sleep_for(1ms);
        co_await run_blocking([&] { misses.with([](int& count) { ++count; }); });
    };
    std::vector<awaitable<void>> tasks;
    for (int i = 0; i < 20; ++i) {
        tasks.push_back(add(i));
    }
    runtime.block_on(run_all(std::move(tasks)));

    const auto copy = runtime.block_on(readings.copy());
    EXPECT_EQ(copy.size(), 20u);
    EXPECT_EQ(misses.with([](const int& count) { return count; }), 20);
    runtime.block_on(readings.replace({1, 2}));
    EXPECT_EQ(runtime.block_on(readings.copy()), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace vessa
