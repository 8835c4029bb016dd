#include "core/net/source_address.hpp"
#include "tests/support/addresses.hpp"

#include <gtest/gtest.h>

namespace vessa::net {
namespace {

using namespace std::chrono_literals;

Adapter adapter(const char* name, std::vector<InterfaceAddress> v4, std::vector<InterfaceAddress> v6 = {},
                bool up = true)
{
    return Adapter{.system_name = name, .type_name = "Ethernet", .up = up, .ipv4 = std::move(v4), .ipv6 = std::move(v6)};
}

TEST(AddressTable, ListsAdaptersInOrderIpv4FirstAndSkipsDownOnes)
{
    AdapterSnapshot snapshot;
    snapshot.adapters.push_back(adapter("lo", {{test::ip("127.0.0.1"), 8}}, {{test::ip("::1"), 128}}));
    snapshot.adapters.push_back(adapter("down0", {{test::ip("172.16.0.2"), 16}}, {}, false));
    snapshot.adapters.push_back(adapter("eth0", {{test::ip("192.168.1.20"), 24}},
                                        {{test::ip("fe80::20"), 64}, {test::ip("::1"), 128}, {test::ip("2001:db8:1::20"), 64}}));
    snapshot.default_adapter = 2;
    const auto table = build_address_table(snapshot);
    const std::vector<InterfaceAddress> expected = {
        {test::ip("127.0.0.1"), 8}, {test::ip("::1"), 128}, {test::ip("192.168.1.20"), 24},
        {test::ip("fe80::20"), 64}, {test::ip("::1"), 128}, {test::ip("2001:db8:1::20"), 64}};
    EXPECT_EQ(table.entries, expected);
    EXPECT_EQ(table.default_v4, test::ip("192.168.1.20"));
    EXPECT_EQ(table.default_v6, test::ip("2001:db8:1::20")); // link-local and ::1 are passed over
}

TEST(ChooseSourceAddress, LongestPrefixLaterEntryOnTiesDefaultsAndLoopback)
{
    InterfaceAddressTable table;
    table.entries = {{test::ip("127.0.0.1"), 8},      {test::ip("192.168.1.20"), 24}, {test::ip("10.8.0.2"), 8},
                     {test::ip("10.0.0.5"), 8},       {test::ip("10.1.0.5"), 16},     {test::ip("172.16.5.1"), 24},
                     {test::ip("172.16.5.2"), 24},    {test::ip("198.51.100.7"), 0},  {test::ip("2001:db8:1::20"), 64},
                     {test::ip("fe80::20"), 64},      {test::ip("::1"), 128}};
    table.default_v4 = test::ip("192.168.1.20");
    table.default_v6 = test::ip("2001:db8:1::20");

    struct Case {
        const char* destination;
        std::optional<const char*> expected;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"192.168.1.1", "192.168.1.20"},
             {"10.1.2.3", "10.1.0.5"},      // /16 beats the two /8s
             {"10.2.0.1", "10.0.0.5"},      // two /8s: the later one wins
             {"172.16.5.9", "172.16.5.2"},  // equal /24s: the later one wins
             {"8.8.8.8", "192.168.1.20"},   // nothing matches (a /0 never does): the default
             {"127.0.0.1", std::nullopt},   // the loopback entry matches and is discarded
             {"2001:db8:1::1", "2001:db8:1::20"},
             {"fe80::1", "fe80::20"},
             {"2606:4700:4700::1111", "2001:db8:1::20"},
             {"::1", std::nullopt},
             {"::ffff:192.168.1.1", "2001:db8:1::20"}, // an IPv6 destination never takes an IPv4 entry
         }) {
        const auto chosen = choose_source_address(table, test::ip(c.destination));
        if (c.expected) {
            EXPECT_EQ(chosen, test::ip(*c.expected)) << c.destination;
        } else {
            EXPECT_FALSE(chosen.has_value()) << c.destination;
        }
    }
}

TEST(ChooseSourceAddress, NoDefaultOfTheFamilyGivesNothing)
{
    // The default adapter has only a link-local IPv6 address, so there is no IPv6 default.
    AdapterSnapshot snapshot;
    snapshot.adapters.push_back(adapter("eth0", {{test::ip("192.168.1.20"), 24}}, {{test::ip("fe80::20"), 64}}));
    snapshot.default_adapter = 0;
    const auto table = build_address_table(snapshot);
    EXPECT_FALSE(choose_source_address(table, test::ip("2606:4700:4700::1111")).has_value());
    EXPECT_EQ(choose_source_address(InterfaceAddressTable{}, test::ip("8.8.8.8")), std::nullopt);
}

TEST(SourceAddressCache, AnswersUnspecifiedOfTheFamilyWithPortZero)
{
    SourceAddressCache cache([] { return AdapterSnapshot{}; });
    auto v4 = cache.local_address_for(test::ip("8.8.8.8"));
    EXPECT_EQ(v4.address(), test::ip("0.0.0.0"));
    EXPECT_EQ(v4.port(), 0);
    auto v6 = cache.local_address_for(test::ip("2001:db8::1"));
    EXPECT_EQ(v6.address(), test::ip("::"));
    EXPECT_EQ(v6.port(), 0);
}

TEST(SourceAddressCache, RebuildsOnlyWhenOlderThanFiveSeconds)
{
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    int listings = 0;
    SourceAddressCache cache(
        [&] {
            ++listings;
            AdapterSnapshot snapshot;
            // Each listing has a different address, so the answer shows which listing is used.
            const auto last = static_cast<std::uint8_t>(listings);
            snapshot.adapters.push_back(adapter("eth0", {{IpAddress(Ipv4Address({10, 0, 0, last})), 8}}));
            return snapshot;
        },
        [&] { return now; });

    EXPECT_EQ(cache.local_address_for(test::ip("10.9.9.9")).address(), test::ip("10.0.0.1"));
    now += 4900ms;
    EXPECT_EQ(cache.local_address_for(test::ip("10.9.9.9")).address(), test::ip("10.0.0.1"));
    now += 100ms; // exactly 5 s old: still used
    EXPECT_EQ(cache.local_address_for(test::ip("10.9.9.9")).address(), test::ip("10.0.0.1"));
    EXPECT_EQ(listings, 1);
    now += 100ms; // 5.1 s old: rebuilt
    EXPECT_EQ(cache.local_address_for(test::ip("10.9.9.9")).address(), test::ip("10.0.0.2"));
    EXPECT_EQ(listings, 2);
}

TEST(SourceAddressCache, ProcessWideTableSeesTheTestNamespaceLoopback)
{
    // Only lo exists here: loopback answers are discarded, everything else has no match.
    EXPECT_EQ(local_address_for(test::ip("127.0.0.1")).address(), test::ip("0.0.0.0"));
    EXPECT_EQ(local_address_for(test::ip("::1")).address(), test::ip("::"));
    EXPECT_EQ(local_address_for(test::ip("192.0.2.1")).address(), test::ip("0.0.0.0"));
}

} // namespace
} // namespace vessa::net
