#include "core/localhop/local_hop_state.hpp"

#include <gtest/gtest.h>

#include "core/localhop/link_state.hpp"
#include "core/localhop/run_local_hop.hpp"
#include "core/net/network_interface.hpp"

namespace vessa::localhop {
namespace {

ModemCandidate modem(const char* address)
{
    return ModemCandidate{.address = address, .name = std::nullopt, .evidence = "home_range", .path_ttl = 2,
                          .web = false};
}

// A state of network "k" that found a modem at 192.168.100.1, which has been answering.
LocalHopState stored()
{
    auto state = reset_local_hop("k");
    state.result = LocalHopResult{modem("192.168.100.1"), true};
    state.running = true;
    state.modem_answered = true;
    state.modem_misses = 7;
    return state;
}

const UpnpWan kWan = UpnpWan::found(boost::asio::ip::make_address_v4("192.168.100.2"));

TEST(StoreLocalHopRunTest, ANewModemAddressRestartsItsCounters)
{
    auto state = stored();
    store_local_hop_run(state, "k", kWan, LocalHopResult{modem("10.0.0.138"), true});
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.upnp_wan, kWan);
    EXPECT_EQ(state.result, (LocalHopResult{modem("10.0.0.138"), true}));
    EXPECT_EQ(state.modem_misses, 0u);
    EXPECT_FALSE(state.modem_answered);
}

TEST(StoreLocalHopRunTest, TheSameModemKeepsItsCounters)
{
    auto state = stored();
    auto again = modem("192.168.100.1");
    again.name = "ZTE Modem";
    store_local_hop_run(state, "k", kWan, LocalHopResult{again, false});
    EXPECT_EQ(state.result, (LocalHopResult{again, false}));
    EXPECT_EQ(state.modem_misses, 7u);
    EXPECT_TRUE(state.modem_answered);
}

TEST(StoreLocalHopRunTest, ARunThatSawPastTheHomeReplacesTheModemByNone)
{
    auto state = stored();
    store_local_hop_run(state, "k", kWan, LocalHopResult{std::nullopt, true});
    EXPECT_EQ(state.result, (LocalHopResult{std::nullopt, true}));
}

TEST(StoreLocalHopRunTest, ARunThatSawOnlyTheHomeKeepsTheStoredModem)
{
    auto state = stored();
    store_local_hop_run(state, "k", kWan, LocalHopResult{std::nullopt, false});
    EXPECT_EQ(state.result, (LocalHopResult{modem("192.168.100.1"), false}));
    EXPECT_EQ(state.modem_misses, 7u);

    // With nothing stored, such a run is stored as it is.
    auto fresh = reset_local_hop("k");
    store_local_hop_run(fresh, "k", kWan, LocalHopResult{std::nullopt, false});
    EXPECT_EQ(fresh.result, (LocalHopResult{std::nullopt, false}));
}

TEST(StoreLocalHopRunTest, APassedDeadlineStoresOnlyTheWanAddress)
{
    auto state = stored();
    store_local_hop_run(state, "k", kWan, std::nullopt);
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.upnp_wan, kWan);
    EXPECT_EQ(state.result, (LocalHopResult{modem("192.168.100.1"), true}));
}

TEST(StoreLocalHopRunTest, AnotherNetworkKeyChangesNothingButRunning)
{
    auto state = stored();
    state.key = "other";
    auto expected = state;
    expected.running = false;
    store_local_hop_run(state, "k", kWan, LocalHopResult{modem("10.0.0.138"), true});
    EXPECT_EQ(state, expected);
}

TEST(LocalHopStateTest, AResetKeepsOnlyTheKey)
{
    auto state = reset_local_hop("192.168.1.1|192.168.1.100|-");
    LocalHopState expected;
    expected.key = "192.168.1.1|192.168.1.100|-";
    EXPECT_EQ(state, expected);
    EXPECT_FALSE(state.upnp_wan.discovered);
    EXPECT_EQ(state.link, LinkState::unknown);
}

TEST(NetworkKeyTest, TellsNetworksApartByGatewayLocalAddressAndId)
{
    net::NetworkInterfaceInfo info;
    info.gateway_ip = "192.168.1.1";
    info.local_ip = "192.168.1.100";
    const auto without_id = network_key(info);
    info.network_id = 0;
    const auto with_zero = network_key(info);
    info.network_id = 7;
    const auto with_seven = network_key(info);
    EXPECT_EQ(without_id, "192.168.1.1|192.168.1.100|-");
    EXPECT_NE(without_id, with_zero);
    EXPECT_NE(with_zero, with_seven);
    info.local_ip = "192.168.1.101";
    EXPECT_NE(network_key(info), with_seven);
}

TEST(LinkStateOfTest, UpAndDownInAnyCaseElseUnknown)
{
    EXPECT_EQ(link_state_of("Up"), LinkState::up);
    EXPECT_EQ(link_state_of("DOWN"), LinkState::down);
    EXPECT_EQ(link_state_of("down"), LinkState::down);
    EXPECT_EQ(link_state_of("Initializing"), LinkState::unknown);
    EXPECT_EQ(link_state_of("Up "), LinkState::unknown);
    EXPECT_EQ(link_state_of(""), LinkState::unknown);
    EXPECT_EQ(link_state_of(std::nullopt), LinkState::unknown);
}

} // namespace
} // namespace vessa::localhop
