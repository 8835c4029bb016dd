// The reduction of a probe series to its statistics and evidence text, and the diagnosis' TCP
// connect probe on loopback: a listener connects, a closed port refuses (and counts as an answer in
// a TCP series), a silent address runs out the limit and still reports its time; with how each
// state of the shared connect maps to the probe's outcome.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <boost/asio/ip/tcp.hpp>

#include "core/diagnosis/ping_stats.hpp"
#include "core/diagnosis/sampling.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/child_network.hpp"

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

using namespace std::chrono_literals;

const IpAddress sampling_loopback = *parse_ip("127.0.0.1");

// A port on loopback that nothing listens on: bound once to learn a free number, then released.
std::uint16_t closed_loopback_port()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {sampling_loopback, 0});
    return acceptor.local_endpoint().port();
}

TEST(DiagnosisConnectProbe, EachConnectStateMapsToAnOutcome)
{
    const std::pair<net::ConnectState, ConnectOutcome> cases[] = {
        {net::ConnectState::connected, ConnectOutcome::connected},
        {net::ConnectState::refused, ConnectOutcome::refused},
        {net::ConnectState::timed_out, ConnectOutcome::timeout},
        {net::ConnectState::failed, ConnectOutcome::unreachable},
    };
    for (const auto& [state, outcome] : cases) {
        EXPECT_EQ(connect_outcome_of(state), outcome) << connect_outcome_name(outcome);
    }
}

TEST(DiagnosisConnectProbe, ListenerConnectsAndClosedPortRefuses)
{
    Runtime runtime({.io_threads = 1, .blocking_threads = 1});
    boost::asio::ip::tcp::acceptor listener(runtime.executor(), {sampling_loopback, 0});
    listener.listen();
    const auto open = runtime.block_on(tcp_connect_probe(sampling_loopback, listener.local_endpoint().port(), 2s));
    EXPECT_EQ(open.outcome, ConnectOutcome::connected);

    const std::uint16_t closed = closed_loopback_port();
    const auto refused = runtime.block_on(tcp_connect_probe(sampling_loopback, closed, 2s));
    EXPECT_EQ(refused.outcome, ConnectOutcome::refused);
    // A refusal is an answer: the host is alive.
    const auto series = runtime.block_on(tcp_samples(sampling_loopback, closed, 3, 0));
    EXPECT_EQ(series.sent, 3u);
    EXPECT_EQ(series.received, 3u);
    EXPECT_TRUE(series.via_tcp);
}

TEST(DiagnosisConnectProbe, SilentAddressTimesOutWithItsTime)
{
    const std::string report = testing::run_in_child_network([] {
        if (!testing::shell("nft add table ip t && nft add chain ip t in '{ type filter hook input priority 0; }' "
                            "&& nft add rule ip t in ip daddr 127.0.0.9 drop")) {
            return std::string("filter setup failed");
        }
        Runtime runtime({.io_threads = 1, .blocking_threads = 1});
        const auto result = runtime.block_on(tcp_connect_probe(*parse_ip("127.0.0.9"), 443, 300ms));
        if (result.outcome != ConnectOutcome::timeout) {
            return "outcome " + std::string(connect_outcome_name(result.outcome));
        }
        if (result.ms < 300) {
            return "a time-out after " + std::to_string(result.ms) + " ms, before the 300 ms limit";
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

} // namespace
} // namespace vessa::diagnosis
