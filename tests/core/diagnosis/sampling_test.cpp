// The diagnosis' TCP connect probe on loopback: a listener connects, a closed port refuses (and
// counts as an answer in a TCP series), a silent address runs out the limit and still reports its
// time; and how each state of the shared connect maps to the probe's outcome.
#include "core/diagnosis/sampling.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "core/runtime/runtime.hpp"
#include "tests/support/child_network.hpp"

namespace vessa::diagnosis {
namespace {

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
