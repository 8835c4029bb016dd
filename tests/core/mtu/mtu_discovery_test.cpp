// The steps around the search that need no network: which address is searched, and the early
// answers for hosts that cannot be searched (these send no echo at all).
#include "core/mtu/mtu_discovery.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"

namespace vessa::mtu {
namespace {

IpAddress ip(std::string_view text) { return *parse_ip(text); }

Runtime& runtime()
{
    static Runtime instance(RuntimeOptions{.io_threads = 1, .blocking_threads = 2});
    return instance;
}

TEST(MtuDiscoveryTest, FirstIpv4AddressElseFirstAddress)
{
    EXPECT_EQ(choose_search_address({ip("2001:db8::1"), ip("192.0.2.7"), ip("192.0.2.8")}), ip("192.0.2.7"));
    EXPECT_EQ(choose_search_address({ip("2001:db8::1"), ip("2001:db8::2")}), ip("2001:db8::1"));
    EXPECT_EQ(choose_search_address({}), std::nullopt);
}

TEST(MtuDiscoveryTest, LiteralsAreTakenAsTheyAreAfterTrimming)
{
    const std::pair<std::string, std::optional<IpAddress>> cases[] = {
        {" 192.0.2.1\t\n", ip("192.0.2.1")},
        {"\u00a0192.0.2.1\u3000", ip("192.0.2.1")},
        {"2001:DB8::1", ip("2001:db8::1")},
        {"", std::nullopt},
        {"  \t", std::nullopt},
        {std::string("192.0.2.1\0.example", 18), std::nullopt},
    };
    for (const auto& [host, address] : cases) {
        EXPECT_EQ(runtime().block_on(resolve_search_target(host)), address) << host;
    }
}

struct Collected {
    std::vector<json::Json> messages;
    std::size_t echoes = 0;
};

MtuReport discover(const std::string& host, Collected& collected)
{
    MtuSink sink{[&collected](const json::Json& message) {
                     collected.messages.push_back(message);
                     return true;
                 },
        CancelFlag()};
    MtuProbeIo io{[&collected](Ipv4Address, std::uint16_t) {
                      ++collected.echoes;
                      return std::optional(EchoOutcome{.rtt_ms = 1.0});
                  },
        [](std::chrono::milliseconds) {}};
    return runtime().block_on(discover_path_mtu(host, std::move(sink), std::move(io)));
}

TEST(MtuDiscoveryTest, HostsThatCannotBeSearchedGetOnlyDone)
{
    const std::pair<std::string, MtuReport> cases[] = {
        {"   ", MtuReport::failed(MtuError::cannot_resolve, std::nullopt)},
        {" 2001:0db8:0:0::0:1 ", MtuReport::failed(MtuError::ipv6_unsupported, "2001:db8::1")},
        {"::ffff:192.0.2.1", MtuReport::failed(MtuError::ipv6_unsupported, "::ffff:192.0.2.1")},
    };
    for (const auto& [host, expected] : cases) {
        Collected collected;
        EXPECT_EQ(discover(host, collected), expected);
        EXPECT_EQ(collected.messages, std::vector<json::Json>{mtu_event_json(expected)});
        EXPECT_EQ(collected.echoes, 0U);
    }
}

TEST(MtuDiscoveryTest, AddressIsSearchedOnTheBlockingPool)
{
    Collected collected;
    bool on_pool = false;
    MtuSink sink{[&](const json::Json& message) {
                     on_pool = runtime().running_in_blocking_pool();
                     collected.messages.push_back(message);
                     return true;
                 },
        CancelFlag()};
    MtuProbeIo io{[](Ipv4Address, std::uint16_t) { return std::optional(EchoOutcome{.rtt_ms = 1.0}); },
        [](std::chrono::milliseconds) {}};
    const MtuReport report = runtime().block_on(discover_path_mtu("192.0.2.9", std::move(sink), std::move(io)));
    EXPECT_EQ(report.path_mtu, 1500U);
    EXPECT_EQ(report.ip, "192.0.2.9");
    EXPECT_TRUE(on_pool);
    ASSERT_EQ(collected.messages.size(), 4U);
    EXPECT_EQ(collected.messages.front()["event"], "started");
    EXPECT_EQ(collected.messages.back(), mtu_event_json(report));
}

TEST(MtuDiscoveryTest, SearchThatFailsOutrightIsReportedUnsupported)
{
    Collected collected;
    MtuSink sink{[&collected](const json::Json& message) {
                     collected.messages.push_back(message);
                     return true;
                 },
        CancelFlag()};
    MtuProbeIo io{[](Ipv4Address, std::uint16_t) -> std::optional<EchoOutcome> {
                      throw std::runtime_error("no echo today");
                  },
        [](std::chrono::milliseconds) {}};
    const MtuReport report = runtime().block_on(discover_path_mtu("192.0.2.9", std::move(sink), std::move(io)));
    EXPECT_EQ(report, MtuReport::failed(MtuError::unsupported, "192.0.2.9"));
    ASSERT_EQ(collected.messages.size(), 2U);
    EXPECT_EQ(collected.messages.back(), mtu_event_json(report));
}

} // namespace
} // namespace vessa::mtu
