// The cache rules of the public address with a substituted lookup and clock; the lookup itself is
// tested against the lab's trace server.
#include "core/publicip/cached_public_ip.hpp"
#include "core/runtime/runtime.hpp"
#include "data/asn/embedded_asn_database.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

using namespace std::chrono_literals;
using Answer = std::expected<NetworkGeoInfo, std::string>;

class CachedPublicIpTest : public ::testing::Test {
protected:
    Answer ask(const std::string& key)
    {
        return runtime.block_on(cached_public_ip(cache, key, [this] { return now; }, [this]() -> boost::asio::awaitable<Answer> {
            ++lookups;
            co_return next;
        }));
    }

    Runtime runtime{RuntimeOptions{.io_threads = 2, .blocking_threads = 2}};
    PublicIpCache cache;
    Instant now = MonotonicClock::now();
    Answer next = NetworkGeoInfo{"203.0.113.7", "Lab ISP", "", "", "DE"};
    int lookups = 0;
};

TEST_F(CachedPublicIpTest, AnswersFromTheCacheUntilTheEntryIs1800SecondsOld)
{
    ASSERT_EQ(ask("192.168.1.100|192.168.1.1")->ip, "203.0.113.7");
    next = NetworkGeoInfo{"203.0.113.8", "Lab ISP", "", "", "DE"};
    now += 1799s + 900ms;
    EXPECT_EQ(ask("192.168.1.100|192.168.1.1")->ip, "203.0.113.7");
    EXPECT_EQ(lookups, 1);
    now += 100ms;
    EXPECT_EQ(ask("192.168.1.100|192.168.1.1")->ip, "203.0.113.8");
    EXPECT_EQ(lookups, 2);
}

TEST_F(CachedPublicIpTest, AnotherNetworkLooksUpAgainAndReplacesTheEntry)
{
    ask("0.0.0.0|0.0.0.0");
    ask("192.168.1.100|192.168.1.1");
    EXPECT_EQ(lookups, 2);
    ask("192.168.1.100|192.168.1.1");
    EXPECT_EQ(lookups, 2);
    ask("0.0.0.0|0.0.0.0"); // only one entry is kept
    EXPECT_EQ(lookups, 3);
}

TEST_F(CachedPublicIpTest, FailureAnswersItsTextAndKeepsTheEntry)
{
    ask("a|b");
    next = std::unexpected("IP lookup returned HTTP 503");
    const auto failed = ask("c|d");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "IP lookup returned HTTP 503");
    const auto cached = ask("a|b");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->ip, "203.0.113.7");
    EXPECT_EQ(lookups, 2);
}

TEST_F(CachedPublicIpTest, IspFromTheLookupIsKeptAndAnIpv6AddressGetsNoProvider)
{
    EXPECT_EQ(ask("a|b")->isp, "Lab ISP");
    next = NetworkGeoInfo{"2001:db8::7", "", "", "", ""};
    const auto v6 = ask("c|d");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->isp, "");
}

TEST_F(CachedPublicIpTest, MissingProviderComesFromTheAsTable)
{
    install_embedded_asn_database();
    next = NetworkGeoInfo{"8.8.8.8", "", "", "", "US"};
    const auto answer = ask("a|b");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->isp, "Google LLC");
    // The cached copy carries the filled name too.
    EXPECT_EQ(runtime.block_on(cache.copy())->info.isp, "Google LLC");
}

} // namespace
} // namespace vessa
