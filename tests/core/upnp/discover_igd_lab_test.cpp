// Gateway discovery in the lab: the home router runs a fake Internet Gateway Device (SSDP
// responder on the LAN side, HTTP description and SOAP control), and the client searches for it by
// multicast from its own address.
#include "core/upnp/discover_igd.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_igd_server.hpp"
#include "tests/lab/servers/ssdp_responder.hpp"

namespace vessa::upnp {
namespace {

using namespace std::chrono_literals;
using lab::FakeIgdServer;
using lab::LabNetwork;
using lab::SsdpResponder;

using DiscoverIgdLabTest = lab::LabTest;

const auto kRouter = boost::asio::ip::make_address_v4("192.168.1.1");
// A second device on the LAN: an extra address of the router's LAN interface.
constexpr const char* kPrinter = "192.168.1.50";

// The fake gateway answers at once, but a loaded machine stretches the 70-odd requests of a full
// query past the program's 14 s (one run took 32 s in all and found nothing). Cases that are not
// about those limits give the fetch and the query limits no load reaches.
constexpr DiscoveryLimits kPatientLimits{.fetch_time_limit = std::chrono::seconds(600),
                                         .query_time_limit = std::chrono::seconds(600)};

IgdDiscovery discover_from_client(LabNetwork& lab, std::optional<Ipv4Address> gateway,
                                  DiscoveryLimits limits = kPatientLimits)
{
    return lab.run_in("client", [gateway, limits] {
        Runtime runtime({.io_threads = 2, .blocking_threads = 2});
        return runtime.block_on(discover_igd(gateway, limits));
    });
}

void add_printer_address(LabNetwork& lab)
{
    const auto added = lab.run_program("router", {"ip", "addr", "add", std::string(kPrinter) + "/24", "dev", "lan0"});
    ASSERT_EQ(added.exit_code, 0) << added.output;
}

test::FakeIgdConfig media_server()
{
    test::FakeIgdConfig config;
    config.device_type = "urn:schemas-upnp-org:device:MediaServer:1";
    config.services = {{"urn:schemas-upnp-org:service:ContentDirectory:1", "/ctl/ContentDir"}};
    return config;
}

TEST_F(DiscoverIgdLabTest, FindsTheRouterByMulticastAndReadsItsFacts)
{
    LabNetwork lab;
    auto& gateway = lab.start_server<FakeIgdServer>("router", "192.168.1.1", 5000,
                                                    test::typical_gateway("192.168.100.2", 65));
    auto& ssdp = lab.start_server<SsdpResponder>(
        "router", "192.168.1.1", std::vector<std::string>{SsdpResponder::answer(gateway.description_url())});

    const auto found = discover_from_client(lab, kRouter);

    ASSERT_TRUE(found.router);
    const RouterInfo& info = *found.router;
    EXPECT_EQ(info.location, "http://192.168.1.1:5000/rootDesc.xml");
    EXPECT_EQ(info.friendlyName, "Lab Router");
    EXPECT_EQ(info.wanService, "WANIPConnection:1");
    EXPECT_EQ(info.externalIp, "192.168.100.2");
    EXPECT_TRUE(info.externalPrivate);
    EXPECT_FALSE(info.externalCgnatRange);
    EXPECT_EQ(info.status, "Connected");
    EXPECT_EQ(info.physicalLink, "Up");
    EXPECT_EQ(info.mappings.size(), 64u);
    EXPECT_TRUE(info.mappingsTruncated);
    EXPECT_FALSE(info.mappingsError);
    EXPECT_EQ(found.wan_address, boost::asio::ip::make_address_v4("192.168.100.2"));

    const auto searches = ssdp.searches();
    ASSERT_EQ(searches.size(), 3u);
    EXPECT_NE(searches[0].find("\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"), std::string::npos);
    EXPECT_NE(searches[1].find("\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:2\r\n"), std::string::npos);
    EXPECT_NE(searches[2].find("\r\nST: ssdp:all\r\n"), std::string::npos);
    // Three answers with one location: one description fetch.
    const auto requests = gateway.igd().requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /rootDesc.xml"), 1);
}

TEST_F(DiscoverIgdLabTest, TheGatewaysOwnAnswersAreTriedFirst)
{
    LabNetwork lab;
    add_printer_address(lab);
    auto& gateway = lab.start_server<FakeIgdServer>("router", "192.168.1.1", 5000, test::typical_gateway());
    auto& printer = lab.start_server<FakeIgdServer>("router", kPrinter, 8200, media_server());
    // The printer answers first; the gateway a moment later.
    lab.start_server<SsdpResponder>("router", kPrinter,
                                    std::vector<std::string>{SsdpResponder::answer(printer.description_url(),
                                                                                   "upnp:rootdevice")});
    lab.start_server<SsdpResponder>("router", "192.168.1.1",
                                    std::vector<std::string>{SsdpResponder::answer(gateway.description_url())}, 300ms);

    const auto with_gateway = discover_from_client(lab, kRouter);
    ASSERT_TRUE(with_gateway.router);
    EXPECT_EQ(with_gateway.router->location, gateway.description_url());
    EXPECT_EQ(printer.igd().request_count(), 0u);

    // Without the gateway's address the printer comes first in order of arrival; it is no gateway,
    // so the search goes on to the router.
    const auto without = discover_from_client(lab, std::nullopt);
    ASSERT_TRUE(without.router);
    EXPECT_EQ(without.router->location, gateway.description_url());
    EXPECT_EQ(printer.igd().requests(), std::vector<std::string>{"GET /rootDesc.xml"});
}

TEST_F(DiscoverIgdLabTest, FetchesOnlyPlainHttpLocationsOfTheAnsweringDeviceAndAtMostSix)
{
    LabNetwork lab;
    add_printer_address(lab);
    auto& printer = lab.start_server<FakeIgdServer>("router", kPrinter, 8200, media_server());
    // The router's own server would be a gateway: a device pointing at it must not get it fetched.
    auto& gateway = lab.start_server<FakeIgdServer>("router", "192.168.1.1", 5000, test::typical_gateway());
    std::vector<std::string> answers = {
        SsdpResponder::answer(gateway.description_url()),
        SsdpResponder::answer("https://192.168.1.50:8200/secure.xml"),
        SsdpResponder::answer("not a url"),
    };
    for (int i = 1; i <= 7; ++i) {
        answers.push_back(SsdpResponder::answer("http://192.168.1.50:8200/d" + std::to_string(i) + ".xml"));
    }
    lab.start_server<SsdpResponder>("router", kPrinter, answers);

    const auto found = discover_from_client(lab, kRouter);

    EXPECT_FALSE(found.router);
    EXPECT_FALSE(found.wan_address);
    EXPECT_EQ(gateway.igd().request_count(), 0u);
    EXPECT_EQ(printer.igd().requests(),
              (std::vector<std::string>{"GET /d1.xml", "GET /d2.xml", "GET /d3.xml", "GET /d4.xml", "GET /d5.xml",
                                        "GET /d6.xml"}));
}

TEST_F(DiscoverIgdLabTest, OversizedAndSlowDescriptionsAreSkipped)
{
    LabNetwork lab;
    auto oversized_config = test::typical_gateway();
    // The padding comes before the device: a read that a loaded machine cuts at the request's own 3 s
    // keeps what arrived, and that part must hold no gateway either.
    const std::string declaration = "<?xml version=\"1.0\"?>\r\n";
    auto description = test::igd_description(oversized_config.device_type, oversized_config.services);
    ASSERT_TRUE(description.starts_with(declaration));
    description.insert(declaration.size(), "<!--" + std::string(300'000, 'x') + "-->");
    oversized_config.description = std::move(description);
    auto slow_config = test::typical_gateway();
    slow_config.delay = 4s;
    auto& oversized = lab.start_server<FakeIgdServer>("router", "192.168.1.1", 5000, oversized_config);
    auto& slow = lab.start_server<FakeIgdServer>("router", "192.168.1.1", 5001, slow_config);
    auto& good = lab.start_server<FakeIgdServer>("router", "192.168.1.1", 5002, test::typical_gateway("100.72.1.5"));
    lab.start_server<SsdpResponder>("router", "192.168.1.1",
        std::vector<std::string>{SsdpResponder::answer(oversized.description_url()),
                                 SsdpResponder::answer(slow.description_url()),
                                 SsdpResponder::answer(good.description_url())});

    const auto found = discover_from_client(lab, kRouter);

    ASSERT_TRUE(found.router);
    EXPECT_EQ(found.router->location, good.description_url());
    EXPECT_TRUE(found.router->externalCgnatRange);
    EXPECT_EQ(found.wan_address, boost::asio::ip::make_address_v4("100.72.1.5"));
    EXPECT_EQ(oversized.igd().requests(), std::vector<std::string>{"GET /rootDesc.xml"});
    EXPECT_EQ(slow.igd().requests(), std::vector<std::string>{"GET /rootDesc.xml"});
}

TEST_F(DiscoverIgdLabTest, AGatewayThatRefusesItsMappingListStillAnswers)
{
    LabNetwork lab;
    auto config = test::typical_gateway("203.0.113.7", 5);
    config.mapping_fault = 606;
    auto& gateway = lab.start_server<FakeIgdServer>("router", "192.168.1.1", 5000, config);
    lab.start_server<SsdpResponder>("router", "192.168.1.1",
                                    std::vector<std::string>{SsdpResponder::answer(gateway.description_url())});

    const auto found = discover_from_client(lab, kRouter);

    ASSERT_TRUE(found.router);
    EXPECT_TRUE(found.router->mappings.empty());
    EXPECT_EQ(found.router->mappingsError, "not_allowed");
    EXPECT_EQ(found.wan_address, boost::asio::ip::make_address_v4("203.0.113.7"));
}

TEST_F(DiscoverIgdLabTest, ASlowGatewayIsGivenUpAfterTheQueryLimit)
{
    LabNetwork lab;
    auto config = test::typical_gateway("203.0.113.7", 20);
    // Every answer 1.5 s late: 26 of them exceed 14 s. The requests may take 30 s, so that an
    // answer a crowded machine makes later still comes in, and only the query's limit ends it.
    config.delay = 1'500ms;
    auto& gateway = lab.start_server<FakeIgdServer>("router", "192.168.1.1", 5000, config);
    lab.start_server<SsdpResponder>("router", "192.168.1.1",
                                    std::vector<std::string>{SsdpResponder::answer(gateway.description_url())});

    const auto started = std::chrono::steady_clock::now();
    const auto found = discover_from_client(lab, kRouter, DiscoveryLimits{.request_timeout = 30s});
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_FALSE(found.router);
    // Listening, the description, then the query's 14 s limit and at most the request in flight.
    // Fewer requests than the 26 answers would take: the limit ended the query, whatever the pace.
    EXPECT_GE(took, 2'600ms + 1'500ms + 14s);
    EXPECT_LT(gateway.igd().request_count(), 14u);
    // Nothing waits on after it: a second wait as long would show, which no load adds.
    EXPECT_LT(took, 2 * (2'600ms + 1'500ms + 14s));
}

TEST_F(DiscoverIgdLabTest, NoDeviceGivesTheEmptyResult)
{
    LabNetwork lab;
    const auto started = std::chrono::steady_clock::now();
    const auto found = discover_from_client(lab, kRouter);
    EXPECT_FALSE(found.router);
    EXPECT_FALSE(found.wan_address);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2'500ms);
}

} // namespace
} // namespace vessa::upnp
