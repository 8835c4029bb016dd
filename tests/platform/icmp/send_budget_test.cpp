// The ICMP helper's send budget: two token buckets, requests and bytes, that a request pays from
// both or from neither; sized so that the program's own heaviest echoes never meet it and a flood
// gets little more than its rate.
#include "platform/icmp/send_budget.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vessa::platform::broker {
namespace {

constexpr std::int64_t second_us = 1'000'000;

// Sends as many messages of `bytes` as the budget takes, one every `spacing_us` over `duration_us`
// from `start_us`; answers how many it took.
std::uint64_t offer(SendBudget& budget, std::size_t bytes, std::int64_t start_us, std::int64_t spacing_us,
    std::int64_t duration_us)
{
    std::uint64_t taken = 0;
    for (std::int64_t at = start_us; at < start_us + duration_us; at += spacing_us) {
        taken += budget.pay(bytes, at) ? 1 : 0;
    }
    return taken;
}

TEST(SendBudgetTest, StartsFullRefillsAtItsRateAndNeverHoldsMoreThanItsBurst)
{
    SendBudget budget({.requests_per_second = 1'000, .request_burst = 4, .bytes_per_second = 1 << 30, .byte_burst = 1 << 30});
    const std::int64_t start = 5 * second_us;
    for (int request = 0; request < 4; ++request) {
        EXPECT_TRUE(budget.pay(64, start)) << "request " << request << " of the burst";
    }
    EXPECT_FALSE(budget.pay(64, start));
    // 1,000 a second is one a millisecond, and not before it is whole.
    EXPECT_FALSE(budget.pay(64, start + 999));
    EXPECT_TRUE(budget.pay(64, start + 1'000));
    EXPECT_FALSE(budget.pay(64, start + 1'000));
    // Inflow is counted from the last look, however often it looked in between.
    for (std::int64_t at = start + 1'100; at < start + 2'000; at += 100) {
        EXPECT_FALSE(budget.pay(64, at));
    }
    EXPECT_TRUE(budget.pay(64, start + 2'000));

    // A long quiet (an hour, or longer than the clock could multiply) fills it to its burst only.
    for (const std::int64_t quiet : {3'600 * second_us, std::numeric_limits<std::int64_t>::max() / 2}) {
        const std::int64_t later = start + 3'000 + quiet;
        EXPECT_EQ(offer(budget, 64, later, 1, 10), 4U) << "after " << quiet << " µs";
    }
}

TEST(SendBudgetTest, ARequestPaysBothBucketsOrNeither)
{
    SendBudget budget({.requests_per_second = 10, .request_burst = 2, .bytes_per_second = 1'000, .byte_burst = 1'000});
    EXPECT_TRUE(budget.pay(600, 0));
    // Too many bytes: refused, and its request token stays.
    EXPECT_FALSE(budget.pay(600, 0));
    EXPECT_TRUE(budget.pay(400, 0));
    // No request token left: refused, and its bytes stay for later.
    EXPECT_FALSE(budget.pay(0, 0));
    // A tenth of a second brings one request and 100 bytes.
    EXPECT_FALSE(budget.pay(101, 100'000));
    EXPECT_TRUE(budget.pay(100, 100'000));
}

TEST(SendBudgetTest, AClockThatGoesBackAddsNothing)
{
    SendBudget budget({.requests_per_second = 1'000, .request_burst = 1, .bytes_per_second = 1 << 20, .byte_burst = 1 << 20});
    EXPECT_TRUE(budget.pay(8, 10 * second_us));
    EXPECT_FALSE(budget.pay(8, 9 * second_us));
    // Measured from the latest time seen, not from the earlier one.
    EXPECT_FALSE(budget.pay(8, 10 * second_us + 999));
    EXPECT_TRUE(budget.pay(8, 10 * second_us + 1'000));
}

// The helper's own budget against what the program sends at its busiest, all at the same time,
// and against floods of small and of the largest echoes.
TEST(SendBudgetTest, TheHelpersBudgetTakesTheProgramsBusiestMomentAndHoldsAFloodToItsRate)
{
    SendBudget budget;
    // Ten seconds of a LAN sweep at its pacer's 500 echoes a second (16 bytes), three manual pings
    // of the largest echo ten times a second, and every second the 64 game servers at once.
    std::uint64_t refused = 0;
    for (std::int64_t at = 0; at < 10 * second_us; at += 2'000) {
        refused += budget.pay(8 + 16, at) ? 0 : 1;
        if (at % 100'000 == 0) {
            for (int ping = 0; ping < 3; ++ping) {
                refused += budget.pay(largest_echo_message, at) ? 0 : 1;
            }
        }
        if (at % second_us == 0) {
            for (int server = 0; server < 64; ++server) {
                refused += budget.pay(8 + 32, at) ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(refused, 0U);

    const struct {
        std::string name;
        std::size_t bytes;
        std::uint64_t most;
    } floods[] = {
        // A request every microsecond for a second: the burst and a second's rate.
        {"56-byte echoes", 8 + 56, helper_send_limits.request_burst + helper_send_limits.requests_per_second},
        {"the largest echoes", largest_echo_message,
            (helper_send_limits.byte_burst + helper_send_limits.bytes_per_second) / largest_echo_message},
    };
    for (const auto& flood : floods) {
        SendBudget fresh;
        const std::uint64_t taken = offer(fresh, flood.bytes, second_us, 1, second_us);
        EXPECT_LE(taken, flood.most) << flood.name;
        EXPECT_GE(taken, flood.most - 1) << flood.name;
    }
}

} // namespace
} // namespace vessa::platform::broker
