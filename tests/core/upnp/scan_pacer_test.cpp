#include "core/upnp/scan_pacer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::upnp {
namespace {

using namespace std::chrono_literals;

TEST(ScanPacerTest, PermitsAndIntervalFollowConcurrencyAndRate)
{
    struct Case {
        std::uint64_t concurrency;
        std::uint32_t per_second;
        std::uint64_t permits;
        std::uint64_t interval_us;
    };
    const Case cases[] = {
        {8, 100, 4, 10'000}, {64, 500, 60, 2'000}, {0, 0, 4, 1'000'000}, {3, 1, 4, 1'000'000}, {9, 3, 5, 333'333},
    };
    for (const auto& c : cases) {
        const auto pacer = scan_pacer(c.concurrency, c.per_second);
        EXPECT_EQ(pacer->permit_count, c.permits);
        EXPECT_EQ(pacer->permits.available(), c.permits);
        EXPECT_EQ(pacer->slots.with([](const PacerSlots& s) { return s.interval_us; }), c.interval_us);
        EXPECT_FALSE(pacer->give_up.load());
        EXPECT_EQ(pacer->backoffs.load(), 0u);
    }
}

TEST(ScanPacerTest, ReservedSlotsAreOneIntervalApartAndRespectTheHoldTime)
{
    const auto pacer = scan_pacer(8, 100);
    EXPECT_EQ(pacer_reserve_slot(*pacer, 0), 0u);
    EXPECT_EQ(pacer_reserve_slot(*pacer, 0), 10'000u);
    EXPECT_EQ(pacer_reserve_slot(*pacer, 5'000), 20'000u);
    EXPECT_EQ(pacer_reserve_slot(*pacer, 100'000), 100'000u); // idle time is not saved up
    pacer->slots.with([](PacerSlots& s) { s.hold_until_us = 500'000; });
    EXPECT_EQ(pacer_reserve_slot(*pacer, 200'000), 500'000u);
    EXPECT_EQ(pacer_reserve_slot(*pacer, 200'000), 510'000u);
}

TEST(ScanPacerTest, WaitsSpaceRequestsAndPermitsBoundHowManyRunAtOnce)
{
    Runtime runtime({.io_threads = 2, .blocking_threads = 2});
    const auto pacer = scan_pacer(8, 100);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::mutex starts_mutex;
    std::vector<std::uint64_t> starts;

    auto request = [&]() -> boost::asio::awaitable<void> {
        auto permit = co_await pacer_wait(pacer);
        {
            const std::lock_guard lock(starts_mutex);
            starts.push_back(pacer->elapsed_us());
        }
        const int now = ++running;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // The first requests hold their permits until as many run as the permits allow, so that
        // a busy machine running them late cannot keep them from meeting; bounded, so that fewer
        // permits fail the case instead of hanging it.
        for (int waited = 0; most.load() < 4 && waited < 10'000; ++waited) {
            co_await sleep_for(1ms);
        }
        co_await sleep_for(200ms);
        --running;
    };
    std::vector<boost::asio::awaitable<void>> requests;
    for (int i = 0; i < 10; ++i) {
        requests.push_back(request());
    }
    runtime.block_on(run_all(std::move(requests)));

    EXPECT_EQ(most.load(), 4);
    ASSERT_EQ(starts.size(), 10u);
    std::sort(starts.begin(), starts.end());
    // Each request starts no earlier than its slot, and the slots are 10 ms apart.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_GE(starts[i], i * 10'000) << i;
    }
    EXPECT_EQ(pacer->permits.available(), 4u);
}

} // namespace
} // namespace vessa::upnp
