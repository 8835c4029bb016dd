#include "core/runtime/blocking.hpp"

#include <atomic>
#include <future>
#include <latch>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"
#include "tests/support/load_allowance.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using Clock = std::chrono::steady_clock;

// A limit no job that returns at once comes near, however busy the machine.
constexpr auto blocking_test_generous_limit = 30s;

// A gate a job waits at until the test opens it: such a job cannot end before the test has seen
// what it wanted to see, however the machine schedules the threads. Bounded, so that a waiter that
// wrongly waits for the job ends the case instead of hanging it.
class BlockingJobGate {
public:
    void wait() const { (void)opened_.wait_for(60s); }
    void open() { gate_.set_value(); }

private:
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
};

class BlockingTest : public testing::Test {
protected:
    Runtime runtime{{.io_threads = 4, .blocking_threads = 16}};
};

TEST_F(BlockingTest, JobsRunInParallelOnThePool)
{
    constexpr int job_count = 8;
    std::mutex ids_mutex;
    std::set<std::thread::id> job_threads;
    // Each job waits until all are in at once, which only jobs on threads of their own can do;
    // the wait is bounded so that a serialising pool fails the test instead of hanging it.
    std::atomic<int> inside{0};
    std::atomic<bool> all_met{true};
    runtime.block_on([&]() -> awaitable<void> {
        std::vector<awaitable<int>> jobs;
        for (int i = 0; i < job_count; ++i) {
            jobs.push_back(run_blocking([&, i] {
                EXPECT_TRUE(runtime.running_in_blocking_pool());
                {
                    const std::lock_guard lock(ids_mutex);
                    job_threads.insert(std::this_thread::get_id());
                }
                ++inside;
                const auto deadline = Clock::now() + 20s;
                while (inside.load() < job_count && Clock::now() < deadline) {
                    std::this_thread::sleep_for(1ms);
                }
                if (inside.load() < job_count) {
                    all_met = false;
                }
                return i;
            }));
        }
        const auto results = co_await run_all(std::move(jobs));
        EXPECT_EQ(results, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    }());
    EXPECT_TRUE(all_met);
    EXPECT_EQ(job_threads.size(), std::size_t{job_count});
}

TEST_F(BlockingTest, JobsOwnTheTextsTheyCapture)
{
    // Short texts live inside the string object itself: a job moved bitwise frees them wrongly.
    for (const std::string& text : {std::string("8.8.8.8"), std::string(200, 'x')}) {
        const auto echoed = runtime.block_on([text]() -> awaitable<std::string> {
            std::string copy = text;
            // A named job: see run_blocking on lambdas made inside a co_await expression.
            auto job = [copy] { return copy + "!"; };
            co_return co_await run_blocking(std::move(job));
        }());
        EXPECT_EQ(echoed, text + "!");
        const auto length = runtime.block_on([text]() -> awaitable<std::size_t> {
            std::string copy = text;
            std::size_t size = 0;
            auto job = [copy, &size] { size = copy.size(); };
            co_await run_blocking(std::move(job));
            co_return size;
        }());
        EXPECT_EQ(length, text.size());
    }
}

TEST_F(BlockingTest, ResumesOnTheCallersExecutor)
{
    auto strand = boost::asio::make_strand(runtime.executor());
    const bool in_strand = runtime.block_on(boost::asio::co_spawn(
        strand,
        [&]() -> awaitable<bool> {
            const auto caller = std::this_thread::get_id();
            const auto job_thread = co_await run_blocking([] { return std::this_thread::get_id(); });
            EXPECT_NE(job_thread, caller);
            EXPECT_TRUE(runtime.running_in_io_thread());
            co_return strand.running_in_this_thread();
        },
        boost::asio::use_awaitable));
    EXPECT_TRUE(in_strand);

    // A coroutine running on the pool itself can hand work to another pool thread, too.
    const bool back_on_pool = runtime.block_on(boost::asio::co_spawn(
        runtime.blocking_executor(),
        [&]() -> awaitable<bool> {
            co_await run_blocking([] {});
            co_return runtime.running_in_blocking_pool();
        },
        boost::asio::use_awaitable));
    EXPECT_TRUE(back_on_pool);
}

TEST_F(BlockingTest, ExceptionIsRethrownInTheAwaitingCoroutine)
{
    const std::string caught = runtime.block_on([]() -> awaitable<std::string> {
        try {
            co_await run_blocking([]() -> int { throw std::runtime_error("disk gone"); });
        } catch (const std::runtime_error& e) {
            co_return e.what();
        }
        co_return "nothing thrown";
    }());
    EXPECT_EQ(caught, "disk gone");
}

struct NoDefault {
    explicit NoDefault(int v) : value(v) {}
    int value;
};

TEST_F(BlockingTest, ResultTypeNeedsNoDefaultConstructor)
{
    const auto result = runtime.block_on(run_blocking([] { return NoDefault(7); }));
    EXPECT_EQ(result.value, 7);
    const auto limited = runtime.block_on(run_blocking_with_limit(blocking_test_generous_limit, [] { return NoDefault(8); }));
    ASSERT_TRUE(limited.has_value());
    EXPECT_EQ(limited->value, 8);
}

TEST_F(BlockingTest, RefusesAnExecutorOutsideTheRuntime)
{
    boost::asio::io_context foreign;
    std::exception_ptr error;
    boost::asio::co_spawn(foreign, run_blocking([] { return 1; }), [&](std::exception_ptr e, int) { error = e; });
    foreign.run();
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), std::logic_error);
}

TEST_F(BlockingTest, LimitGivesUpOnAStuckJobAndDropsItsLateResult)
{
    auto gate = std::make_shared<BlockingJobGate>();
    auto finished = std::make_shared<std::promise<void>>();
    auto job_done = finished->get_future();
    const auto result = runtime.block_on(run_blocking_with_limit(50ms, [gate, finished] {
        gate->wait();
        finished->set_value();
        // A heap-owning result, so that a leak or double free of the dropped value would show.
        return std::string(1000, 'x');
    }));
    EXPECT_FALSE(result.has_value());
    // Given up while the job was still stuck: a wait for the job would have come back only with it.
    EXPECT_NE(job_done.wait_for(0s), std::future_status::ready);
    gate->open();
    // The job ends on its own later and its result dies on the pool thread.
    EXPECT_EQ(job_done.wait_for(30s), std::future_status::ready);
    std::this_thread::sleep_for(20ms);
}

TEST_F(BlockingTest, LimitOnAJobThatThrowsLateOnlyLogs)
{
    testing::internal::CaptureStderr();
    // A runtime of the case's own: its end waits for the pool thread, and so for the job's log line.
    auto own = std::make_unique<Runtime>(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
    auto gate = std::make_shared<BlockingJobGate>();
    auto thrown = std::make_shared<std::promise<void>>();
    auto job_thrown = thrown->get_future();
    const bool finished = own->block_on(run_blocking_with_limit(20ms, [gate, thrown] {
        gate->wait();
        thrown->set_value();
        throw std::runtime_error("late failure");
    }));
    EXPECT_FALSE(finished);
    gate->open();
    EXPECT_EQ(job_thrown.wait_for(30s), std::future_status::ready);
    own.reset();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("late failure"), std::string::npos);
}

TEST_F(BlockingTest, LimitReturnsResultsAndErrorsInTime)
{
    EXPECT_EQ(runtime.block_on(run_blocking_with_limit(blocking_test_generous_limit, [] { return 42; })), std::optional<int>(42));
    EXPECT_TRUE(runtime.block_on(run_blocking_with_limit(blocking_test_generous_limit, [] {})));
    EXPECT_THROW(runtime.block_on(
                     run_blocking_with_limit(blocking_test_generous_limit, []() -> int { throw std::invalid_argument("bad"); })),
                 std::invalid_argument);
}

TEST_F(BlockingTest, CancellingTheWaiterStopsWaitingForTheJob)
{
    auto gate = std::make_shared<BlockingJobGate>();
    const auto started = Clock::now();
    const auto result = runtime.block_on(with_time_limit(50ms, run_blocking_with_limit(blocking_test_generous_limit, [gate] {
        gate->wait();
        return 1;
    })));
    EXPECT_FALSE(result.has_value());
    // The job cannot end before the gate opens: a waiter deaf to the cancellation would have come
    // back only at its own limit, seconds past this.
    EXPECT_LT(Clock::now() - started, 50ms + test::kLoadAllowance);
    gate->open();
}

TEST_F(BlockingTest, PlainRunBlockingIgnoresCancellationAndFinishesTheJob)
{
    // The documented trap: a time limit around run_blocking gives up only when the job returns,
    // and must neither crash nor end the process.
    std::atomic<bool> job_finished{false};
    const auto started = Clock::now();
    const auto result = runtime.block_on(with_time_limit(20ms, run_blocking([&] {
        std::this_thread::sleep_for(300ms);
        job_finished = true;
        return 5;
    })));
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(job_finished);
    EXPECT_GE(Clock::now() - started, 300ms);
}

TEST(BlockingPoolTest, StartsWithTwoThreadsAndGrowsToItsLimitOnlyWhileJobsAreOut)
{
    Runtime runtime{{.io_threads = 2, .blocking_threads = 6}};
    EXPECT_EQ(runtime.blocking_thread_count(), 2u);

    // Five jobs that can only end together: they need five threads at once.
    std::latch all_in(5);
    runtime.block_on([&]() -> awaitable<void> {
        std::vector<awaitable<void>> jobs;
        for (int i = 0; i < 5; ++i) {
            jobs.push_back(run_blocking([&all_in] { all_in.arrive_and_wait(); }));
        }
        co_await run_all(std::move(jobs));
    }());
    EXPECT_EQ(runtime.blocking_thread_count(), 5u);

    // Jobs one after another reuse the threads there are.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(runtime.block_on(run_blocking([i] { return i; })), i);
    }
    EXPECT_EQ(runtime.blocking_thread_count(), 5u);

    // Never past the limit: eight jobs out at once get six threads, the rest wait their turn. No job
    // ends before six have started, so the pool must grow to its limit however slow the machine.
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    runtime.block_on([&]() -> awaitable<void> {
        std::vector<awaitable<void>> jobs;
        for (int i = 0; i < 8; ++i) {
            jobs.push_back(run_blocking([&started, &ended] {
                ++started;
                for (int waited = 0; started.load() < 6 && waited < 30'000; ++waited) {
                    std::this_thread::sleep_for(1ms);
                }
                ++ended;
            }));
        }
        co_await run_all(std::move(jobs));
    }());
    EXPECT_EQ(ended, 8);
    EXPECT_EQ(runtime.blocking_thread_count(), 6u);
}

} // namespace
} // namespace vessa
