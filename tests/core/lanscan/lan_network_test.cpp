#include "core/lanscan/lan_network.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "tests/support/addresses.hpp"

namespace vessa::lanscan {
namespace {

TEST(LanNetwork, ProposesTheDefaultAdaptersFirstIpv4Network)
{
    net::AdapterSnapshot snapshot;
    snapshot.adapters.push_back(net::Adapter{.system_name = "lo", .up = true, .ipv4 = {{test::ip("127.0.0.1"), 8}}});
    snapshot.adapters.push_back(net::Adapter{.system_name = "eth0",
                                             .up = true,
                                             .ipv4 = {{test::ip("10.20.30.40"), 20}, {test::ip("192.168.1.5"), 24}},
                                             .ipv6 = {{test::ip("2001:db8::5"), 64}},
                                             .gateway = test::ip("10.20.16.1")});
    EXPECT_FALSE(lan_network_from(snapshot).has_value()); // no default adapter

    snapshot.default_adapter = 1;
    auto request = lan_network_from(snapshot);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(json::compact(json::Json(*request)),
              R"({"localIp":"10.20.30.40","prefix":20,"gateway":"10.20.16.1","dns":[]})");

    snapshot.adapters[1].gateway.reset();
    EXPECT_EQ(lan_network_from(snapshot)->gateway, "");

    snapshot.adapters[1].ipv4.clear(); // IPv6 only
    EXPECT_FALSE(lan_network_from(snapshot).has_value());
}

TEST(LanNetwork, CommandAnswersNullWithoutANetwork)
{
    // The test namespace has only loopback, so there is no default adapter.
    Runtime runtime({.io_threads = 2, .blocking_threads = 2});
    EXPECT_EQ(runtime.block_on(tool_lan_network()), json::Json(nullptr));
}

} // namespace
} // namespace vessa::lanscan
