#include "core/runtime/time_limit.hpp"

#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "tests/support/load_allowance.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using Clock = std::chrono::steady_clock;

// A limit no answer due within milliseconds comes near, however busy the machine: the cases that
// expect the answer check that it came, not how fast.
constexpr auto limit_test_generous_limit = 30s;

// How long the tasks that must be cut off would run: a call that waited for them instead would
// take this long, seconds past any bound below.
constexpr auto limit_test_long_task = 10s;

// A limit whose length a case checks: longer than the load allowance, so that the same limit
// doubled ends seconds past the limit and its allowance.
constexpr auto limit_test_measured_limit = 3s;

class TimeLimitTest : public testing::Test {
protected:
    Runtime runtime{{.io_threads = 4, .blocking_threads = 4}};
};

awaitable<int> answer_after(std::chrono::milliseconds delay, int value)
{
    co_await sleep_for(delay);
    co_return value;
}

awaitable<std::optional<std::string>> short_text_after(std::chrono::milliseconds delay)
{
    co_await sleep_for(delay);
    co_return std::optional<std::string>("short");
}

// A short string lives inside its object; a result copied out of a coroutine frame the wrong way
// would point into the freed frame (AddressSanitizer reports it).
TEST_F(TimeLimitTest, ShortStringResultsSurviveTheFrame)
{
    const auto text = runtime.block_on(with_time_limit(limit_test_generous_limit, short_text_after(1ms)));
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, "short");
}

TEST_F(TimeLimitTest, ResultInTimeOrNothing)
{
    EXPECT_EQ(runtime.block_on(with_time_limit(limit_test_generous_limit, answer_after(10ms, 3))), std::optional<int>(3));

    const auto started = Clock::now();
    EXPECT_EQ(runtime.block_on(with_time_limit(limit_test_measured_limit, answer_after(limit_test_long_task, 3))), std::nullopt);
    const auto waited = Clock::now() - started;
    EXPECT_GE(waited, limit_test_measured_limit);
    EXPECT_LE(waited, limit_test_measured_limit + test::kLoadAllowance) << "gave up late, or waited for the task";

    EXPECT_TRUE(runtime.block_on(with_time_limit(limit_test_generous_limit, sleep_for(1ms))));
    EXPECT_FALSE(runtime.block_on(with_time_limit(20ms, sleep_for(limit_test_long_task))));
}

using IntChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, int)>;

struct Received {
    bool done = false;
    std::optional<int> value;
};

awaitable<void> receive_within(std::shared_ptr<IntChannel> channel, std::shared_ptr<Received> received)
{
    received->value = co_await receive_with_time_limit(1ms, channel->async_receive(boost::asio::use_awaitable));
    received->done = true;
}

// The limit and a value due in the same turn of the strand: the strand is held past the limit, so
// the timer's completion is queued before the receive's. A value sent is either the result or still
// in the channel (when the receive had already given up); it is never lost between the two.
awaitable<void> value_as_the_limit_passes(int& lost, int& sent)
{
    const auto executor = co_await boost::asio::this_coro::executor;
    auto channel = std::make_shared<IntChannel>(executor, 1);
    auto received = std::make_shared<Received>();
    boost::asio::co_spawn(executor, receive_within(channel, received), boost::asio::detached);
    co_await sleep_for(0ms); // lets the receive start waiting
    std::this_thread::sleep_for(20ms);
    // Refused only when the receive had already been cancelled: then nothing was handed over.
    if (!channel->try_send(boost::system::error_code{}, 7)) {
        co_return;
    }
    ++sent;
    // Bounded so that a wait that never ends fails the test instead of hanging it.
    for (int waited = 0; !received->done && waited < 10'000; ++waited) {
        co_await sleep_for(1ms);
    }
    EXPECT_TRUE(received->done);
    std::optional<int> left;
    channel->try_receive([&left](boost::system::error_code, int value) { left = value; });
    if (received->value != std::optional<int>(7) && left != std::optional<int>(7)) {
        ++lost;
    }
}

TEST_F(TimeLimitTest, ValueTakenAsTheLimitPassesIsKept)
{
    int lost = 0;
    int sent = 0;
    for (int round = 0; round < 20; ++round) {
        runtime.block_on(serialized(value_as_the_limit_passes(lost, sent)));
    }
    EXPECT_EQ(lost, 0) << "of " << sent << " values sent";
}

awaitable<int> minus_one_when_cancelled()
{
    try {
        co_await sleep_for(10s);
    } catch (const boost::system::system_error&) {
        co_return -1;
    }
    co_return 1;
}

// A task that answers its cancellation with a value (as an `as_tuple` token does with an error
// code) still timed out: that value is no answer.
TEST_F(TimeLimitTest, ValueMadeFromTheCancellationIsNoAnswer)
{
    EXPECT_EQ(runtime.block_on(with_time_limit(20ms, minus_one_when_cancelled())), std::nullopt);
}

TEST_F(TimeLimitTest, ExceptionBeforeTheLimitPropagates)
{
    auto failing = []() -> awaitable<int> {
        co_await sleep_for(1ms);
        throw std::runtime_error("broken");
    };
    // Rethrown at once, not when the limit passes.
    const auto started = Clock::now();
    EXPECT_THROW(runtime.block_on(with_time_limit(limit_test_long_task, failing())), std::runtime_error);
    EXPECT_LT(Clock::now() - started, 1ms + test::kLoadAllowance) << "rethrown when the limit passed";
}

TEST_F(TimeLimitTest, SleepLastsAtLeastItsDuration)
{
    const auto started = Clock::now();
    runtime.block_on(sleep_for(30ms));
    EXPECT_GE(Clock::now() - started, 30ms);
}

TEST_F(TimeLimitTest, LimitCancelsASocketReadThatNeverCompletes)
{
    // A loopback connection whose peer never writes: only cancellation can end the read.
    const auto outcome = runtime.block_on([]() -> awaitable<std::string> {
        const auto executor = co_await boost::asio::this_coro::executor;
        boost::asio::ip::tcp::acceptor acceptor(executor, {boost::asio::ip::address_v4::loopback(), 0});
        boost::asio::ip::tcp::socket client(executor);
        co_await client.async_connect(acceptor.local_endpoint(), boost::asio::use_awaitable);
        auto server = co_await acceptor.async_accept(boost::asio::use_awaitable);

        std::string seen = "not cancelled";
        auto read = [&]() -> awaitable<std::size_t> {
            char byte = 0;
            try {
                co_return co_await boost::asio::async_read(client, boost::asio::buffer(&byte, 1),
                                                           boost::asio::use_awaitable);
            } catch (const boost::system::system_error& e) {
                seen = e.code() == boost::asio::error::operation_aborted ? "cancelled" : e.what();
                throw;
            }
        };
        const auto got = co_await with_time_limit(50ms, read());
        co_return got ? "read a byte" : seen;
    }());
    EXPECT_EQ(outcome, "cancelled");
}

TEST_F(TimeLimitTest, CancellationSignalEndsASleepingTask)
{
    boost::asio::cancellation_signal signal;
    std::promise<std::string> ended;
    // A cancellation signal is not thread-safe: the task and the emit share one strand, and the
    // strand runs the task's start (which hooks the timer to the slot) before the emit.
    const auto strand = boost::asio::make_strand(runtime.executor());
    const auto started = Clock::now();
    boost::asio::co_spawn(strand, sleep_for(limit_test_long_task),
                          boost::asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr error) {
                              try {
                                  if (error) {
                                      std::rethrow_exception(error);
                                  }
                                  ended.set_value("slept");
                              } catch (const boost::system::system_error& e) {
                                  ended.set_value(e.code() == boost::asio::error::operation_aborted ? "aborted"
                                                                                                     : e.what());
                              }
                          }));
    std::this_thread::sleep_for(20ms);
    boost::asio::post(strand, [&] { signal.emit(boost::asio::cancellation_type::terminal); });
    // A sleep the signal missed would end in full, as "slept".
    EXPECT_EQ(ended.get_future().get(), "aborted");
    EXPECT_LT(Clock::now() - started, 20ms + test::kLoadAllowance);
}

} // namespace
} // namespace vessa
