#include "core/localhop/first_hop_walk.hpp"
#include "tests/support/addresses.hpp"

#include <gtest/gtest.h>

namespace vessa::localhop {
namespace {

std::optional<TtlAnswer> expired(const char* from, double ms)
{
    EchoOutcome outcome;
    outcome.from = from;
    outcome.error = EchoError::ttl_expired;
    return TtlAnswer{outcome, ms};
}

std::optional<TtlAnswer> other(EchoError error, const char* from, double ms)
{
    EchoOutcome outcome;
    outcome.from = from;
    outcome.error = error;
    return TtlAnswer{outcome, ms};
}

TEST(HopOfRoundTest, TheMostFrequentAddressWinsWithItsSmallestRoundTrip)
{
    const auto hop = hop_of_round({expired("10.0.0.1", 5.0), expired("192.168.100.1", 3.0),
                                   expired("192.168.100.1", 2.5)}, 2);
    EXPECT_EQ(hop, (WalkHop{test::ipv4("192.168.100.1"), 2, 2.5}));
}

TEST(HopOfRoundTest, OnATieTheFirstReferenceWins)
{
    const auto hop = hop_of_round({std::nullopt, expired("10.0.0.2", 9.0), expired("10.0.0.1", 1.0)}, 3);
    EXPECT_EQ(hop, (WalkHop{test::ipv4("10.0.0.2"), 3, 9.0}));
}

TEST(HopOfRoundTest, OnlyTtlExpiredAnswersFromIpv4AddressesCount)
{
    EchoOutcome reply;
    reply.from = "1.1.1.1";
    reply.rtt_ms = 4.0;
    const std::vector<std::optional<TtlAnswer>> answers = {
        TtlAnswer{reply, 4.0},
        other(EchoError::unreachable, "192.168.1.1", 1.0),
        expired("not an address", 1.0),
        expired("2001:db8::1", 1.0),
        std::nullopt,
    };
    EXPECT_EQ(hop_of_round(answers, 1), std::nullopt);
    EXPECT_EQ(hop_of_round({}, 1), std::nullopt);
}

} // namespace
} // namespace vessa::localhop
