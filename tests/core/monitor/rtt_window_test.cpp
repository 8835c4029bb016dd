#include "core/monitor/rtt_window.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vessa::monitor {
namespace {

using namespace std::chrono_literals;

state::RttWindow window_of(std::initializer_list<double> samples, std::uint32_t misses = 0)
{
    state::RttWindow window;
    window.samples.assign(samples.begin(), samples.end());
    window.misses = misses;
    return window;
}

TEST(PushRttSampleTest, UsableLatenciesFillTheRingAndMissesClearIt)
{
    state::RttWindow window;
    for (int i = 1; i <= 21; ++i) {
        push_rtt_sample(window, double(i), false);
    }
    ASSERT_EQ(window.samples.size(), 20u);
    EXPECT_EQ(window.samples.front(), 2.0);  // the 21st evicted the first
    EXPECT_EQ(window.last_result, 21.0);

    for (int i = 0; i < 4; ++i) {
        push_rtt_sample(window, std::nullopt, false);
    }
    EXPECT_EQ(window.misses, 4u);
    EXPECT_EQ(window.samples.size(), 20u);
    push_rtt_sample(window, std::nullopt, false);
    EXPECT_TRUE(window.samples.empty());  // five misses in a row
    EXPECT_EQ(probe_timeout("cloudflare", &window), 900ms);

    push_rtt_sample(window, 12.0, false);
    EXPECT_EQ(window.misses, 0u);
    EXPECT_EQ(window.samples.size(), 1u);
}

TEST(PushRttSampleTest, WanKeepsItsSamplesThroughAnyOutage)
{
    state::RttWindow window = window_of({20, 20, 20});
    for (int i = 0; i < 50; ++i) {
        push_rtt_sample(window, std::nullopt, true);
    }
    EXPECT_EQ(window.samples.size(), 3u);
    EXPECT_EQ(window.misses, 50u);
}

TEST(PushRttSampleTest, UnusableLatenciesAreMissesButStayTheLastResult)
{
    const double values[] = {-1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (const double value : values) {
        state::RttWindow window;
        push_rtt_sample(window, value, false);
        EXPECT_EQ(window.misses, 1u) << value;
        EXPECT_TRUE(window.samples.empty()) << value;
        ASSERT_TRUE(window.last_result.has_value());
    }
    state::RttWindow window;
    push_rtt_sample(window, -0.0, false);  // negative zero is a usable zero
    EXPECT_EQ(window.misses, 0u);
    EXPECT_EQ(window.samples.size(), 1u);

    window.misses = std::numeric_limits<std::uint32_t>::max();
    push_rtt_sample(window, std::nullopt, true);
    EXPECT_EQ(window.misses, std::numeric_limits<std::uint32_t>::max());
}

TEST(ProbeTimeoutTest, TimeoutTable)
{
    struct Case {
        const char* id;
        std::optional<state::RttWindow> window;
        std::chrono::milliseconds expected;
    };
    std::vector<double> p90_500(9, 100.0);
    p90_500.push_back(500.0);
    state::RttWindow tenth;
    tenth.samples.assign(p90_500.begin(), p90_500.end());
    const Case cases[] = {
        {"gateway", std::nullopt, 900ms},
        {"wan", std::nullopt, 1'500ms},
        {"cloudflare", window_of({10, 10, 10}), 900ms},
        // k = ceil(0.9 × 10) = 9: the 9th smallest is 100, so 275 → 900.
        {"cloudflare", tenth, 900ms},
        {"cloudflare", window_of({500}), 1'375ms},
        {"cloudflare", window_of({2'000}), 3'000ms},
        {"wan", window_of({}, 4), 2'500ms},
        {"wan", window_of({}, 6), 3'000ms},
        {"wan", window_of({20, 20}, 2), 1'700ms},
        {"wan", window_of({20, 20}, 1), 900ms},
        // Misses raise only the "wan" time-out.
        {"cloudflare", window_of({20}, 4), 900ms},
        {"cloudflare", window_of({100, 200, 300, 400}), 1'100ms},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(probe_timeout(c.id, c.window ? &*c.window : nullptr), c.expected) << c.id;
    }
}

TEST(WanEscalationTest, EscalationTable)
{
    state::RttWindow quiet = window_of({20});
    quiet.last_result = 20.0;
    state::RttWindow missing = quiet;
    missing.misses = 1;
    state::RttWindow slow = quiet;
    slow.last_result = 400.5;
    state::RttWindow at_limit = quiet;
    at_limit.last_result = 400.0;
    state::RttWindow lost = quiet;
    lost.last_result = std::nullopt;

    EXPECT_FALSE(wan_escalation(nullptr, std::nullopt));
    EXPECT_FALSE(wan_escalation(&quiet, 4u));
    EXPECT_TRUE(wan_escalation(&quiet, 5u));
    EXPECT_TRUE(wan_escalation(nullptr, 5u));
    EXPECT_TRUE(wan_escalation(&missing, std::nullopt));
    EXPECT_TRUE(wan_escalation(&slow, std::nullopt));
    EXPECT_FALSE(wan_escalation(&at_limit, std::nullopt));
    EXPECT_FALSE(wan_escalation(&lost, std::nullopt));
}

} // namespace
} // namespace vessa::monitor
