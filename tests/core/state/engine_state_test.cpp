#include "core/state/engine_state.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"

namespace vessa::state {
namespace {

TEST(EngineStateTest, StartValues)
{
    Runtime runtime;
    auto state = make_engine_state({});
    // g++ 12 mishandles temporaries around a co_await inside a larger expression, so every
    // awaited value is put in a local first.
    runtime.block_on([&]() -> boost::asio::awaitable<void> {
        const auto settings = co_await state->settings.copy();
        EXPECT_EQ(settings, settings::default_settings());
        const auto targets = co_await state->targets.copy();
        EXPECT_EQ(targets, settings::builtin_service_targets());
        {
            auto histories = co_await state->histories.lock();
            EXPECT_EQ(histories->size(), 15u);  // gateway, wan and the 13 built-ins
            EXPECT_TRUE(histories->contains("gateway"));
            EXPECT_TRUE(histories->contains("wan"));
            EXPECT_TRUE(histories->contains("azure"));
            EXPECT_EQ(histories->at("wan").room(), 4'096u);
        }
        const auto active = co_await state->active_target.copy();
        EXPECT_EQ(active, "wan");
        const auto readings = co_await state->readings.copy();
        EXPECT_TRUE(readings.empty());
        const auto incidents = co_await state->incidents.copy();
        EXPECT_TRUE(incidents.entries.empty());
        EXPECT_TRUE(incidents.open_episodes.empty());
        const auto router = co_await state->router_answered.copy();
        EXPECT_EQ(router, AnswerRecord{});
    }());
    EXPECT_EQ(state->interval_ms, 1'000u);
    EXPECT_FALSE(state->paused);
    EXPECT_EQ(state->wan_misses.load(), 0u);
    EXPECT_FALSE(state->gpu_sample->with([](auto& sample) { return sample.has_value(); }));
    EXPECT_FALSE(state->longrun.with([](auto& test) { return test != nullptr; }));
}

TEST(EngineStateTest, CustomTargetWithABuiltinIdSharesOneHistory)
{
    Runtime runtime;
    EngineStateInputs inputs;
    inputs.settings.custom_targets = {{"google", "My Google", "8.8.4.4", true}, {"nas", "NAS", "10.0.0.5", true}};
    auto state = make_engine_state(std::move(inputs));
    runtime.block_on([&]() -> boost::asio::awaitable<void> {
        const auto targets = co_await state->targets.copy();
        EXPECT_EQ(targets.size(), 15u);
        auto histories = co_await state->histories.lock();
        EXPECT_EQ(histories->size(), 16u);
        EXPECT_TRUE(histories->contains("nas"));
    }());
}

TEST(EngineStateTest, NoIcmpClientMeansTcpFallback)
{
    auto state = make_engine_state({});
    EXPECT_EQ(state->icmp_v4, nullptr);
    EXPECT_EQ(state->icmp_v6, nullptr);
    EXPECT_EQ(ping_mode(*state), "tcp-fallback");
}

TEST(EngineStateTest, WakeSignalEndsWaitsInProgressOnly)
{
    Runtime runtime;
    WakeSignal wake;
    // Nobody waits: the notify is not kept, and the wait runs to its deadline.
    wake.notify_waiters();
    const bool early = runtime.block_on(wake.wait_until(MonotonicClock::now() + std::chrono::milliseconds(20)));
    EXPECT_FALSE(early);

    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wake.notify_waiters();
    });
    const auto start = MonotonicClock::now();
    const bool woken = runtime.block_on(wake.wait_until(start + std::chrono::seconds(30)));
    notifier.join();
    EXPECT_TRUE(woken);
    EXPECT_LT(MonotonicClock::now() - start, std::chrono::seconds(10));
}

} // namespace
} // namespace vessa::state
