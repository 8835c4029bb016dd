#include "core/runtime/ticking_queue.hpp"

#include <random>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/runtime/serialized.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;

class TickingQueueTest : public testing::Test {
protected:
    Runtime runtime{{.io_threads = 4, .blocking_threads = 2}};
};

// A wait that ended on a tick must not cost the next value: a receive raced against a timer and
// cancelled left a buffered channel refusing pushes until the next receive began.
awaitable<void> push_after_a_tick()
{
    const auto executor = co_await boost::asio::this_coro::executor;
    TickingQueue<int> queue(executor, 4, 5ms);
    EXPECT_EQ(co_await queue.next(), std::nullopt);
    EXPECT_TRUE(queue.push(7));
    EXPECT_TRUE(queue.push(8));
    EXPECT_EQ(co_await queue.next(), std::optional<int>(7));
    EXPECT_EQ(co_await queue.next(), std::optional<int>(8));
}

TEST_F(TickingQueueTest, ValuePushedAfterATickArrives)
{
    runtime.block_on(serialized(push_after_a_tick()));
}

struct Receiver {
    std::optional<int> value;
    long ticks = 0;
};

awaitable<void> receive_one(std::shared_ptr<TickingQueue<int>> queue, std::shared_ptr<Receiver> receiver)
{
    while (!receiver->value) {
        if (auto item = co_await queue->next()) {
            receiver->value = *item;
        } else {
            ++receiver->ticks;
        }
    }
}

// The tick and the value due in the same turn of the strand: the strand is held past the tick, so
// the tick's wake-up is queued before the value arrives. A receive raced against a timer loses the
// value there every time (the timer's completion runs first and the receive's result is dropped).
awaitable<void> value_as_a_tick_falls(std::shared_ptr<Receiver> receiver)
{
    const auto executor = co_await boost::asio::this_coro::executor;
    auto queue = std::make_shared<TickingQueue<int>>(executor, 4, 1ms);
    boost::asio::co_spawn(executor, receive_one(queue, receiver), boost::asio::detached);
    co_await sleep_for(3ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(queue->push(7));
    // Bounded so that a lost value fails the test instead of hanging it.
    for (int waited = 0; !receiver->value && waited < 10'000; ++waited) {
        co_await sleep_for(1ms);
    }
    queue->close();
}

TEST_F(TickingQueueTest, ValueArrivingWithATickIsKept)
{
    auto receiver = std::make_shared<Receiver>();
    runtime.block_on(serialized(value_as_a_tick_falls(receiver)));
    EXPECT_EQ(receiver->value, std::optional<int>(7));
}

struct Tally {
    std::set<int> received;
    int refused = 0;
    long ticks = 0;
};

awaitable<void> push_later(std::shared_ptr<TickingQueue<int>> queue, std::shared_ptr<Tally> tally, int value,
    std::chrono::microseconds delay)
{
    co_await sleep_for(delay);
    if (!queue->push(value)) {
        ++tally->refused;
    }
}

// Many pushes landing at all moments around a tick of 1 ms: every one is accepted and received once.
awaitable<void> pushes_racing_ticks(std::shared_ptr<Tally> tally)
{
    constexpr int kValues = 400;
    const auto executor = co_await boost::asio::this_coro::executor;
    auto queue = std::make_shared<TickingQueue<int>>(executor, kValues, 1ms);
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delay_us(0, 60'000);
    for (int value = 0; value < kValues; ++value) {
        boost::asio::co_spawn(executor, push_later(queue, tally, value, std::chrono::microseconds(delay_us(random))),
            boost::asio::detached);
    }
    // Bounded so that a lost value fails the test instead of hanging it: 60 s of ticks at most.
    while (static_cast<int>(tally->received.size()) + tally->refused < kValues && tally->ticks < 60'000) {
        const auto item = co_await queue->next();
        if (!item) {
            ++tally->ticks;
            continue;
        }
        EXPECT_TRUE(tally->received.insert(*item).second) << *item;
    }
    queue->close();
}

TEST_F(TickingQueueTest, NoValueLostToATick)
{
    auto tally = std::make_shared<Tally>();
    runtime.block_on(serialized(pushes_racing_ticks(tally)));
    EXPECT_EQ(tally->refused, 0);
    EXPECT_EQ(tally->received.size(), 400U);
    EXPECT_GT(tally->ticks, 0);
}

awaitable<void> closed_queue()
{
    const auto executor = co_await boost::asio::this_coro::executor;
    TickingQueue<int> queue(executor, 2, 1ms);
    EXPECT_TRUE(queue.push(1));
    queue.close();
    EXPECT_FALSE(queue.push(2));
    bool threw = false;
    try {
        (void)co_await queue.next();
    } catch (const boost::system::system_error&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    // A second close (the destructor's) is harmless.
    queue.close();
}

TEST_F(TickingQueueTest, CloseRefusesPushesAndEndsWaiting)
{
    runtime.block_on(serialized(closed_queue()));
}

} // namespace
} // namespace vessa
