// The local-hop analysis across the lab's home: client ─ router 192.168.1.1 ─ modem
// 192.168.100.1 ─ CGNAT 100.64.0.1 ─ provider. The modem plays a web page of its own, the router
// may play a UPnP gateway, and the analysis must find the modem on the path, by its WAN subnet, or
// among the well-known addresses when it hides from the walk.
#include "core/localhop/run_local_hop.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "core/localhop/link_state.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_igd_server.hpp"
#include "tests/lab/servers/fake_web_page_server.hpp"
#include "tests/lab/servers/ssdp_responder.hpp"

namespace vessa::localhop {
namespace {

using namespace std::chrono_literals;
using lab::FakeWebPageServer;
using lab::LabNetwork;
using lab::titled_page;

using LocalHopLabTest = lab::LabTest;

const auto kRouter = boost::asio::ip::make_address_v4("192.168.1.1");
const auto kLocal = boost::asio::ip::make_address_v4("192.168.1.100");
const std::string kKey = "192.168.1.1|192.168.1.100|-";
const RuntimeOptions kRuntime{.io_threads = 2, .blocking_threads = 16};

// One run from the client with a fresh state of network kKey, as the tick would start it; the
// state it leaves.
LocalHopState run_from_client(LabNetwork& lab, bool probe_known, UpnpWan upnp_wan)
{
    return lab.run_in("client", [probe_known, upnp_wan] {
        auto state = state::make_engine_state({});
        state->local_hop.with([](LocalHopState& hops) {
            hops = reset_local_hop(kKey);
            hops.running = true;
        });
        Runtime runtime(kRuntime);
        runtime.block_on(run_local_hop(state, LocalHopRun{kKey, kRouter, kLocal, probe_known, upnp_wan}));
        return state->local_hop.with([](const LocalHopState& hops) { return hops; });
    });
}

const UpnpWan kNoUpnp = UpnpWan::found(std::nullopt);

TEST_F(LocalHopLabTest, FindsTheModemOnThePathWithItsPageTitleAsName)
{
    LabNetwork lab;
    lab.start_server<FakeWebPageServer>("router", "192.168.1.1", 80, titled_page("Router", 900));
    lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, titled_page("ZTE MF286 Modem"));

    const auto state = run_from_client(lab, false, kNoUpnp);

    ASSERT_TRUE(state.result);
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.upnp_wan, kNoUpnp);
    EXPECT_FALSE(state.result->reached_public); // the walk ends four hops out, inside the provider
    const ModemCandidate expected{.address = "192.168.100.1", .name = "ZTE MF286 Modem", .evidence = "web_page",
                                  .path_ttl = 2, .web = true};
    EXPECT_EQ(state.result->modem, expected);
}

TEST_F(LocalHopLabTest, ATitleWithoutAVendorWordNamesNothingAndNoPageMeansTheHomeRange)
{
    LabNetwork lab;
    auto& modem = lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, titled_page("Login"));

    const auto named = run_from_client(lab, false, kNoUpnp);
    ASSERT_TRUE(named.result && named.result->modem);
    EXPECT_EQ(named.result->modem->name, std::nullopt);
    EXPECT_EQ(named.result->modem->evidence, "web_page");
    EXPECT_EQ(modem.requests().size(), 1u);
}

TEST_F(LocalHopLabTest, WithoutAWebPageTheModemIsKnownByItsAddressRange)
{
    LabNetwork lab;
    const auto state = run_from_client(lab, false, kNoUpnp);
    ASSERT_TRUE(state.result && state.result->modem);
    EXPECT_EQ(state.result->modem->evidence, "home_range");
    EXPECT_EQ(state.result->modem->path_ttl, 2);
    EXPECT_FALSE(state.result->modem->web);
}

TEST_F(LocalHopLabTest, AHopServingTheRoutersOwnPageIsTheRouter)
{
    LabNetwork lab;
    lab.start_server<FakeWebPageServer>("router", "192.168.1.1", 80, titled_page("Home", 1'000));
    lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, titled_page("Home", 1'040));

    const auto state = run_from_client(lab, false, kNoUpnp);
    ASSERT_TRUE(state.result);
    EXPECT_EQ(state.result->modem, std::nullopt);
}

TEST_F(LocalHopLabTest, UpnpGivesTheWanAddressAndTheLinkState)
{
    LabNetwork lab;
    auto& gateway = lab.start_server<lab::FakeIgdServer>("router", "192.168.1.1", 5000,
                                                         test::typical_gateway("192.168.100.2"));
    lab.start_server<lab::SsdpResponder>(
        "router", "192.168.1.1", std::vector<std::string>{lab::SsdpResponder::answer(gateway.description_url())});

    const auto state = run_from_client(lab, false, UpnpWan::undiscovered());
    EXPECT_EQ(state.upnp_wan, UpnpWan::found(boost::asio::ip::make_address_v4("192.168.100.2")));
    ASSERT_TRUE(state.result && state.result->modem);
    EXPECT_EQ(state.result->modem->address, "192.168.100.1");
    EXPECT_EQ(state.result->modem->evidence, "wan_subnet");

    // The link check stores its answer only while the tick still waits for it.
    const auto [waiting, dropped] = lab.run_in("client", [] {
        auto state = state::make_engine_state({});
        Runtime runtime(kRuntime);
        state->local_hop.with([](LocalHopState& hops) { hops.last_link_check = MonotonicClock::now(); });
        runtime.block_on(refresh_link_state(state, kRouter));
        const auto stored = state->local_hop.with([](const LocalHopState& hops) { return hops.link; });
        state->local_hop.with([](LocalHopState& hops) {
            hops.last_link_check.reset();
            hops.link = LinkState::unknown;
        });
        runtime.block_on(refresh_link_state(state, kRouter));
        const auto late = state->local_hop.with([](const LocalHopState& hops) { return hops.link; });
        return std::pair(stored, late);
    });
    EXPECT_EQ(waiting, LinkState::up);
    EXPECT_EQ(dropped, LinkState::unknown);
}

TEST_F(LocalHopLabTest, AModemHiddenFromTheWalkIsFoundAmongTheKnownAddressesOnHourlyRuns)
{
    auto topology = lab::home_topology();
    topology.node("modem").nftables = lab::drop_time_exceeded;
    LabNetwork lab(topology);
    lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 443, titled_page("TP-Link LTE"),
                                        lab.trust().issue({"192.168.100.1"}));

    const auto ordinary = run_from_client(lab, false, kNoUpnp);
    ASSERT_TRUE(ordinary.result);
    EXPECT_EQ(ordinary.result->modem, std::nullopt);

    const auto hourly = run_from_client(lab, true, kNoUpnp);
    ASSERT_TRUE(hourly.result);
    const ModemCandidate expected{.address = "192.168.100.1", .name = "TP-Link LTE", .evidence = "web_page",
                                  .path_ttl = std::nullopt, .web = true};
    EXPECT_EQ(hourly.result->modem, expected);
}

} // namespace
} // namespace vessa::localhop
