// The status and score rules of the monitor tick on sequences of probe outcomes, without probes
// or timing: what a user sees tick by tick when a line is cut, comes back, or loses some packets.
#include "core/monitor/tick_reading.hpp"

#include <gtest/gtest.h>

#include "core/monitor/health_score.hpp"

namespace vessa::monitor {
namespace {

using Echoes = std::array<std::optional<double>, kWanAddresses>;

constexpr Echoes kAnswered{20.0, 21.0, 22.0};
constexpr Echoes kNothing{};

// The internet target as the tick drives it.
struct Internet {
    state::TargetHistory history = state::new_target_history();
    WanFollower follower;
    std::uint32_t misses = 0;
    std::uint64_t now = 1'000'000;

    TickReading tick(const Echoes& echoes)
    {
        const WanSample followed = follow_wan(follower, echoes, std::nullopt);
        const TickSample sample = internet_sample(history, followed, echoes);
        misses = sample.silent ? misses + 1 : 0;
        history.push(state::Sample{now += 1'000, sample.latency_ms, sample.silent});
        return tick_reading(history, sample, {}, misses);
    }
};

struct SingleTarget {
    state::TargetHistory history = state::new_target_history();
    std::uint64_t now = 1'000'000;

    TickReading tick(std::optional<double> latency)
    {
        const TickSample sample = single_target_sample(latency);
        history.push(state::Sample{now += 1'000, sample.latency_ms, sample.silent});
        return tick_reading(history, sample, {}, std::nullopt);
    }
};

std::uint8_t score_of(const TickReading& tick)
{
    return compute_score({}, tick.reading.latency_ms, tick.reading.jitter_ms, tick.reading.packet_loss_pct).score;
}

// A cut reads "down" from the third tick with nothing answering, with score 0 for as long as it
// lasts; the first answer after it reads "online" again, the cut's ticks no longer counted as loss.
TEST(TickReadingTest, ACutIsDownWithinThreeTicksAndOnlineAtTheFirstAnswer)
{
    Internet internet;
    for (int tick = 0; tick < 60; ++tick) {
        ASSERT_EQ(internet.tick(kAnswered).reading.status, TargetStatus::online);
    }
    std::vector<TargetStatus> during;
    for (int tick = 0; tick < 90; ++tick) {
        const auto cut = internet.tick(kNothing);
        during.push_back(cut.reading.status);
        if (tick >= 2) {
            EXPECT_EQ(score_of(cut), 0) << tick;
            EXPECT_EQ(cut.reading.latency_ms, std::nullopt) << tick;
            EXPECT_EQ(cut.reading.packet_loss_pct, 100.0) << tick;
        }
    }
    EXPECT_EQ(during[0], TargetStatus::degraded);
    EXPECT_EQ(during[1], TargetStatus::degraded);
    EXPECT_EQ(std::ranges::count(during, TargetStatus::down), 88);

    const auto back = internet.tick(kAnswered);
    EXPECT_EQ(back.reading.status, TargetStatus::online);
    EXPECT_EQ(back.reading.packet_loss_pct, 0.0);
    EXPECT_EQ(back.reading.latency_ms, 20.0);
    EXPECT_GE(score_of(back), 80);
    // The cut's last ticks stay out even when only they are still in the window.
    for (int tick = 0; tick < 40; ++tick) {
        EXPECT_EQ(internet.tick(kAnswered).reading.status, TargetStatus::online) << tick;
    }
}

// Scattered loss is loss: a line losing three ticks in ten reads degraded at 30 %, never down.
TEST(TickReadingTest, ScatteredLossReadsDegradedNotDown)
{
    Internet internet;
    TickReading last;
    for (int tick = 0; tick < 100; ++tick) {
        const int phase = tick % 10;
        last = internet.tick(phase == 0 || phase == 3 || phase == 6 ? kNothing : kAnswered);
        EXPECT_NE(last.reading.status, TargetStatus::down) << tick;
    }
    EXPECT_DOUBLE_EQ(last.reading.packet_loss_pct, 30.0);
    EXPECT_EQ(last.reading.status, TargetStatus::degraded);
}

// A target with one address needs five silent ticks in a row to be down; four are loss.
TEST(TickReadingTest, OneAddressIsDownFromTheFifthSilentTick)
{
    SingleTarget target;
    for (int tick = 0; tick < 30; ++tick) {
        target.tick(15.0);
    }
    std::vector<TargetStatus> statuses;
    for (int tick = 0; tick < 6; ++tick) {
        statuses.push_back(target.tick(std::nullopt).reading.status);
    }
    EXPECT_EQ(statuses, (std::vector{TargetStatus::degraded, TargetStatus::degraded, TargetStatus::degraded,
                            TargetStatus::degraded, TargetStatus::down, TargetStatus::down}));
    // Four silent ticks and back: they were loss, and count as loss.
    SingleTarget flaky;
    for (int tick = 0; tick < 30; ++tick) {
        flaky.tick(15.0);
    }
    for (int tick = 0; tick < 4; ++tick) {
        flaky.tick(std::nullopt);
    }
    EXPECT_NEAR(flaky.tick(15.0).reading.packet_loss_pct, 400.0 / 30.0, 1e-9);
}

// A target that never answered (a name that does not resolve) is down with loss 100 for good.
TEST(TickReadingTest, ATargetThatNeverAnsweredStaysDown)
{
    SingleTarget target;
    TickReading last;
    for (int tick = 0; tick < 100; ++tick) {
        last = target.tick(std::nullopt);
    }
    EXPECT_EQ(last.reading.status, TargetStatus::down);
    EXPECT_EQ(last.reading.packet_loss_pct, 100.0);
}

// A public address that goes silent while the others answer: no loss and no "degraded" at all.
TEST(TickReadingTest, ASilencedAddressLeavesTheReadingAlone)
{
    Internet internet;
    for (int tick = 0; tick < 40; ++tick) {
        internet.tick(kAnswered);
    }
    for (int tick = 0; tick < 60; ++tick) {
        const auto reading = internet.tick({std::nullopt, 21.0, 22.0}).reading;
        EXPECT_EQ(reading.status, TargetStatus::online) << tick;
        EXPECT_EQ(reading.packet_loss_pct, 0.0) << tick;
    }
}

struct WindowCase {
    const char* name;
    std::vector<std::optional<double>> latencies;  // oldest first; none is a silent tick
    WindowRules rules;
    double loss;
    bool outage;
};

TEST(TickReadingTest, WindowStatisticsTellOutagesFromLoss)
{
    const auto run = [](std::size_t count, std::optional<double> latency) {
        return std::vector<std::optional<double>>(count, latency);
    };
    const auto join = [](std::initializer_list<std::vector<std::optional<double>>> parts) {
        std::vector<std::optional<double>> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const std::vector<WindowCase> cases{
        {"empty", {}, {}, 0.0, false},
        {"all answered", run(30, 10.0), {}, 0.0, false},
        {"four silent at the end are loss", join({run(26, 10.0), run(4, std::nullopt)}), {}, 400.0 / 30.0, false},
        {"five silent at the end are an outage", join({run(25, 10.0), run(5, std::nullopt)}), {}, 100.0, true},
        {"an ended outage is left out", join({run(20, 10.0), run(8, std::nullopt), run(2, 10.0)}), {}, 0.0, false},
        {"an outage that began before the window", join({run(10, std::nullopt), run(28, 10.0)}), {}, 0.0, false},
        {"three silent are an internet outage", join({run(27, 10.0), run(3, std::nullopt)}), {3, 0}, 100.0, true},
        {"undecided ticks are left out", join({run(27, 10.0), run(3, std::nullopt)}), {3, 3}, 0.0, false},
        {"scattered loss", join({run(9, 10.0), run(1, std::nullopt), run(9, 10.0), run(1, std::nullopt)}), {}, 10.0,
            false},
    };
    for (const auto& test : cases) {
        std::vector<state::Sample> samples;
        for (const auto& latency : test.latencies) {
            samples.push_back(state::Sample{0, latency, !latency});
        }
        const auto statistics = window_statistics(samples, test.rules);
        EXPECT_NEAR(statistics.loss_pct, test.loss, 1e-9) << test.name;
        EXPECT_EQ(statistics.outage, test.outage) << test.name;
        if (statistics.outage) {
            EXPECT_EQ(statistics.mean_latency_ms, std::nullopt) << test.name;
        }
    }
}

} // namespace
} // namespace vessa::monitor
