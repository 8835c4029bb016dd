#include "core/mtr/hop_stats.hpp"

#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

namespace vessa::mtr {
namespace {

Ipv4Address v4(const char* text)
{
    return boost::asio::ip::make_address_v4(text);
}

HopStats answered_from(const char* address)
{
    HopStats entry;
    entry.address = v4(address);
    entry.record_answer(1);
    return entry;
}

TEST(HopStatsTest, RunningMeanAndDeviationMatchTheTwoPassFigures)
{
    const std::vector<double> rtts{12, 15, 11, 40, 13, 12.5, 14, 90, 12, 13};
    HopStats entry;
    for (const double rtt : rtts) {
        entry.record_answer(rtt);
    }
    const double mean = std::accumulate(rtts.begin(), rtts.end(), 0.0) / rtts.size();
    double squares = 0;
    for (const double rtt : rtts) {
        squares += (rtt - mean) * (rtt - mean);
    }
    EXPECT_NEAR(entry.mean, mean, 1e-9);
    ASSERT_TRUE(entry.stddev_ms());
    EXPECT_NEAR(*entry.stddev_ms(), std::sqrt(squares / (rtts.size() - 1)), 1e-9);
    EXPECT_EQ(entry.best, 11);
    EXPECT_EQ(entry.worst, 90);
    EXPECT_EQ(entry.sent, 10U);
    EXPECT_EQ(entry.received, 10U);
}

TEST(HopStatsTest, LostProbesEmptyLastAndCountOnlyAsSent)
{
    HopStats entry;
    EXPECT_EQ(entry.loss_pct(), 0);
    entry.record_answer(20);
    EXPECT_FALSE(entry.stddev_ms()) << "one answer has no deviation";
    entry.record_silence();
    EXPECT_FALSE(entry.last) << "the latest probe was lost";
    EXPECT_EQ(entry.mean, 20);
    EXPECT_EQ(entry.loss_pct(), 50);
    entry.record_answer(30);
    EXPECT_EQ(entry.last, 30);
    EXPECT_EQ(entry.mean, 25);
    EXPECT_NEAR(*entry.stddev_ms(), std::sqrt(50.0), 1e-12);
    EXPECT_NEAR(entry.loss_pct(), 100.0 / 3, 1e-12);
}

TEST(HopStatsTest, LastAnsweringTtlIsTheDeepestEntryWithAnAnswer)
{
    HopTable table(6);
    EXPECT_EQ(last_answering_ttl(table), 0);
    table[1].record_answer(3);
    table[3].record_answer(5);
    table[5].record_silence();
    EXPECT_EQ(last_answering_ttl(table), 4);
    EXPECT_EQ(last_answering_ttl({}), 0);
}

TEST(HopOwnersTest, OwnersFollowAddressScopeAndNetworks)
{
    using O = HopOwner;
    using N = std::optional<std::uint32_t>;
    struct Case {
        const char* what;
        std::vector<const char*> addresses;  // "" for a silent hop
        std::vector<N> networks;
        bool reached;
        std::uint8_t reached_ttl;
        std::vector<O> expected;
    };
    const std::vector<Case> cases{
        {"home, carrier NAT, provider, transit, destination",
            {"192.168.1.1", "100.64.0.1", "", "203.0.113.1", "203.0.113.9", "198.51.100.1", "8.8.8.8"},
            {N{}, N{}, N{}, 100, 100, 200, 15169}, true, 7,
            {O::local, O::local, O::unknown, O::provider, O::provider, O::transit, O::destination}},
        {"public hop without a network, private and link-local and loopback hops",
            {"10.0.0.1", "172.16.5.5", "169.254.1.1", "127.0.0.1", "198.18.0.1", "1.1.1.1"},
            {N{}, N{}, N{}, N{}, N{}, 13335}, true, 6,
            {O::local, O::local, O::local, O::local, O::unknown, O::destination}},
        {"a destination inside the provider's own network",
            {"192.168.1.1", "203.0.113.1", "203.0.113.2", "203.0.113.50"}, {N{}, 100, 100, 100}, true, 4,
            {O::local, O::provider, O::provider, O::destination}},
        {"the destination's network before another one: the other names the provider",
            {"203.0.113.1", "198.51.100.1", "203.0.113.2", "203.0.113.50"}, {300, 100, 300, 300}, true, 4,
            {O::provider, O::provider, O::destination, O::destination}},
        {"no destination yet: the first network is the provider's",
            {"203.0.113.1", "198.51.100.1", "203.0.113.2"}, {100, 200, 100}, false, 0,
            {O::provider, O::transit, O::provider}},
        {"a private destination stays local", {"192.168.1.1", "192.168.1.20"}, {N{}, N{}}, true, 2,
            {O::local, O::local}},
    };
    for (const auto& c : cases) {
        HopTable table;
        for (const char* address : c.addresses) {
            table.push_back(*address == '\0' ? HopStats{} : answered_from(address));
        }
        EXPECT_EQ(classify_hop_owners(table, c.reached, c.reached_ttl, c.networks), c.expected) << c.what;
    }
}

TEST(HopViewsTest, ViewsCarryNamesNetworksAndTheReachedRow)
{
    HopTable table(3);
    table[0] = answered_from("192.168.1.1");
    table[0].record_answer(3);
    table[1].record_silence();
    table[2] = answered_from("1.1.1.1");
    const RdnsNameMap names{{v4("192.168.1.1"), "router.lan"}, {v4("1.1.1.1"), std::nullopt}};
    const NetworkLookup lookup = [](const IpAddress& address) -> std::optional<NetInfo> {
        if (address == IpAddress(v4("1.1.1.1"))) {
            return NetInfo{13335, "US", "CLOUDFLARENET"};
        }
        return std::nullopt;
    };
    const auto built = build_hop_views(table, true, 3, names, lookup);
    ASSERT_EQ(built.views.size(), 3U);
    EXPECT_EQ(built.views[0].to_json().dump(),
        R"({"ttl":1,"ip":"192.168.1.1","rdns":"router.lan","asn":null,"asName":null,"country":null,)"
        R"("owner":"local","sent":2,"received":2,"lossPct":0.0,"lastMs":3.0,"avgMs":2.0,"bestMs":1.0,)"
        R"("worstMs":3.0,"stddevMs":1.4142135623730951,"reached":false})");
    EXPECT_EQ(built.views[1].to_json().dump(),
        R"({"ttl":2,"ip":null,"rdns":null,"asn":null,"asName":null,"country":null,"owner":"unknown",)"
        R"("sent":1,"received":0,"lossPct":100.0,"lastMs":null,"avgMs":null,"bestMs":null,"worstMs":null,)"
        R"("stddevMs":null,"reached":false})");
    const auto last = built.views[2].to_json();
    EXPECT_EQ(last["rdns"], nullptr) << "looked up, no name";
    EXPECT_EQ(last["asn"], 13335);
    EXPECT_EQ(last["asName"], "CLOUDFLARENET");
    EXPECT_EQ(last["country"], "US");
    EXPECT_EQ(last["owner"], "destination");
    EXPECT_EQ(last["reached"], true);
}

} // namespace
} // namespace vessa::mtr
