#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/diagnosis/ping_stats.hpp"

namespace vessa::diagnosis {
namespace {

TEST(SummarizeSamples, Statistics)
{
    const std::vector<std::optional<double>> none;
    const auto empty = summarize_samples("192.168.1.1", false, none);
    EXPECT_EQ(json::compact(json::Json(empty)),
        R"({"address":"192.168.1.1","method":"icmp","sent":0,"received":0,"lossPct":0.0,"avgMs":null,"minMs":null,"maxMs":null,"jitterMs":0.0})");

    const std::vector<std::optional<double>> one_of_three{std::nullopt, 12.0, std::nullopt};
    const auto sparse = summarize_samples("2001:db8::1", true, one_of_three);
    EXPECT_DOUBLE_EQ(sparse.loss_pct, 200.0 / 3.0);
    EXPECT_EQ(sparse.avg_ms, 12.0);
    EXPECT_EQ(sparse.min_ms, 12.0);
    EXPECT_EQ(sparse.max_ms, 12.0);
    EXPECT_EQ(sparse.jitter_ms, 0.0);
    EXPECT_EQ(json::Json(sparse)["method"], "tcp");

    const std::vector<std::optional<double>> spread{10.0, 20.0, 30.0};
    const auto three = summarize_samples("1.1.1.1", false, spread);
    EXPECT_DOUBLE_EQ(*three.avg_ms, 20.0);
    EXPECT_NEAR(three.jitter_ms, std::sqrt(200.0 / 3.0), 1e-9);

    const std::vector<std::optional<double>> with_nan{std::numeric_limits<double>::quiet_NaN(), 5.0, 7.0};
    const auto nan_first = summarize_samples("1.1.1.1", false, with_nan);
    EXPECT_EQ(nan_first.min_ms, 5.0);
    EXPECT_EQ(nan_first.max_ms, 7.0);
}

TEST(SummarizeSamples, EvidenceLine)
{
    const std::vector<std::optional<double>> samples{1.9, 2.0, 3.8, 2.0, 2.1, 2.2, 2.3, 2.1, 1.2, std::nullopt};
    const auto stats = summarize_samples("192.168.1.1", false, samples);
    EXPECT_EQ(ping_line(stats), "192.168.1.1 sent 10, received 9, loss 10.0%, avg 2.2 ms, min 1.2 ms, max 3.8 ms, jitter 0.6 ms (icmp)");
    const std::vector<std::optional<double>> lost{std::nullopt};
    EXPECT_EQ(ping_line(summarize_samples("1.1.1.1", true, lost)),
        "1.1.1.1 sent 1, received 0, loss 100.0%, avg -, min -, max -, jitter 0.0 ms (tcp)");
}

} // namespace
} // namespace vessa::diagnosis
