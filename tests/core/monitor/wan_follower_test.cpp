#include "core/monitor/wan_follower.hpp"

#include <random>

#include <gtest/gtest.h>

namespace vessa::monitor {
namespace {

using Echoes = std::array<std::optional<double>, kWanAddresses>;

// The internet's history as the tick keeps it: one sample a tick, amended when the follower
// decides about the ticks it held back.
struct FollowedLine {
    WanFollower follower;
    std::vector<std::optional<double>> history;
    std::size_t most_undecided = 0;

    WanSample tick(const Echoes& echoes, std::optional<double> fallback = std::nullopt)
    {
        WanSample sample = follow_wan(follower, echoes, fallback);
        for (std::size_t i = 0; i < sample.amended.size(); ++i) {
            history[history.size() - sample.amended.size() + i] = sample.amended[i];
        }
        history.push_back(sample.latency_ms);
        most_undecided = std::max(most_undecided, sample.undecided);
        return sample;
    }

    double loss_pct() const
    {
        std::size_t lost = 0;
        for (const auto& latency : history) {
            lost += latency ? 0 : 1;
        }
        return 100.0 * static_cast<double>(lost) / static_cast<double>(history.size());
    }
};

// Each echo crosses the user's own line and is lost there with the same chance: the reading must
// show that chance, not the chance that all three are lost at once (which keeping the best of the
// three showed: 10 % loss read as 0.1 %).
TEST(WanFollowerTest, LossOnTheLineShowsAsItIs)
{
    for (const double chance : {0.1, 0.3}) {
        for (const unsigned seed : {1u, 2u, 3u}) {
            std::mt19937 random(seed);
            std::bernoulli_distribution lost(chance);
            FollowedLine line;
            for (int tick = 0; tick < 4'000; ++tick) {
                Echoes echoes;
                for (std::size_t address = 0; address < kWanAddresses; ++address) {
                    if (!lost(random)) {
                        echoes[address] = 20.0 + static_cast<double>(address);
                    }
                }
                line.tick(echoes);
            }
            EXPECT_NEAR(line.loss_pct(), chance * 100.0, 2.0) << "chance " << chance << ", seed " << seed;
        }
    }
}

// The latency is the followed address's own, not the fastest of three.
TEST(WanFollowerTest, LatencyIsTheFollowedAddresssOwn)
{
    FollowedLine line;
    for (int tick = 0; tick < 10; ++tick) {
        const auto sample = line.tick({30.0, 10.0, 20.0});
        EXPECT_EQ(sample.latency_ms, 30.0);
        EXPECT_EQ(sample.address, 0u);
    }
}

// One public address that stops answering is that address's fault, not the line's: the ticks it
// missed while the others answered are held back, then taken from the address followed next, and
// the line shows no loss at all.
TEST(WanFollowerTest, ASilencedAddressShowsNoLoss)
{
    FollowedLine line;
    for (int tick = 0; tick < 50; ++tick) {
        line.tick({10.0, 11.0, 12.0});
    }
    std::vector<std::size_t> addresses;
    for (int tick = 0; tick < 100; ++tick) {
        addresses.push_back(line.tick({std::nullopt, 11.0, 12.0}).address);
    }
    EXPECT_EQ(line.loss_pct(), 0.0);
    EXPECT_EQ(line.most_undecided, kSilentTicks - 1);
    EXPECT_EQ(addresses.back(), 1u);
    // It moved once and stayed: the label shows one address.
    EXPECT_EQ(std::ranges::count(addresses, 0u), static_cast<std::ptrdiff_t>(kSilentTicks - 1));
    // The held-back ticks carry the new address's answers.
    EXPECT_EQ(line.history[50], 11.0);
}

// A cut line: nothing answers, every tick is lost at once (nothing is held back) and the
// follower stays where it was.
TEST(WanFollowerTest, ACutLineIsLostEveryTick)
{
    FollowedLine line;
    line.tick({10.0, 11.0, 12.0});
    for (int tick = 0; tick < 10; ++tick) {
        const auto sample = line.tick({});
        EXPECT_TRUE(sample.silent);
        EXPECT_EQ(sample.latency_ms, std::nullopt);
        EXPECT_EQ(sample.undecided, 0u);
        EXPECT_EQ(sample.address, 0u);
    }
}

// Missed ticks that end before the follower moves stay lost: they were the line's.
TEST(WanFollowerTest, HeldBackTicksStayLostWhenTheAddressAnswersAgain)
{
    FollowedLine line;
    line.tick({10.0, 11.0, 12.0});
    line.tick({std::nullopt, 11.0, 12.0});
    EXPECT_EQ(line.tick({std::nullopt, 11.0, std::nullopt}).undecided, 2u);
    const auto back = line.tick({10.0, 11.0, 12.0});
    EXPECT_EQ(back.undecided, 0u);
    EXPECT_TRUE(back.amended.empty());
    EXPECT_EQ(line.history, (std::vector<std::optional<double>>{10.0, std::nullopt, std::nullopt, 10.0}));
}

// An address that drops every other echo (one that limits its answers) is left for one that
// answers them all; its past misses stay in the history.
TEST(WanFollowerTest, AnAddressThatAnswersLessIsLeft)
{
    FollowedLine line;
    std::vector<std::size_t> addresses;
    for (int tick = 0; tick < 60; ++tick) {
        const std::optional<double> first = tick % 2 == 0 ? std::optional(10.0) : std::nullopt;
        addresses.push_back(line.tick({first, 11.0, 12.0}).address);
    }
    EXPECT_EQ(addresses.back(), 1u);
    EXPECT_LE(std::ranges::count(addresses, 0u), 30);
    EXPECT_EQ(std::ranges::count(addresses.begin() + 30, addresses.end(), 0u), 0);
}

// Echoes blocked on the way while the captive check or the TCP pair answers: the line works.
TEST(WanFollowerTest, TheFallbackAnswersWhenNoEchoDoes)
{
    FollowedLine line;
    const auto sample = line.tick({}, 42.0);
    EXPECT_EQ(sample.latency_ms, 42.0);
    EXPECT_FALSE(sample.silent);
}

} // namespace
} // namespace vessa::monitor
