// The gateway query against a fake gateway on loopback.
#include "core/upnp/query_igd.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/upnp/device_description.hpp"
#include "tests/support/fake_igd.hpp"

namespace vessa::upnp {
namespace {

using test::FakeIgdConfig;
using test::LoopbackIgd;

const std::string kIpType = "urn:schemas-upnp-org:service:WANIPConnection:1";
const std::string kPppType = "urn:schemas-upnp-org:service:WANPPPConnection:1";
const std::string kCommonType = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1";

class QueryIgdTest : public testing::Test {
protected:
    // Queries the gateway with the description it serves.
    std::optional<RouterInfo> query(LoopbackIgd& gateway, const FakeIgdConfig& config)
    {
        const auto description = parse_device_description(test::igd_description(config.device_type, config.services));
        if (!description) {
            ADD_FAILURE() << "description does not parse";
            return std::nullopt;
        }
        const auto client = upnp_http_client();
        return runtime.block_on(query_igd(*client, scan_pacer(8, 100), gateway.description_url(), *description));
    }

    std::optional<RouterInfo> query(const FakeIgdConfig& config)
    {
        LoopbackIgd gateway(config);
        return query(gateway, config);
    }

    Runtime runtime{{.io_threads = 2, .blocking_threads = 2}};
};

TEST_F(QueryIgdTest, ReadsEveryFactOfATypicalGateway)
{
    const auto config = test::typical_gateway("203.0.113.7", 2);
    LoopbackIgd gateway(config);
    const auto info = query(gateway, config);
    ASSERT_TRUE(info);

    RouterInfo expected;
    expected.location = gateway.description_url();
    expected.friendlyName = "Lab Router";
    expected.manufacturer = "Lab & Co";
    expected.modelName = "LabGate";
    expected.modelNumber = "7";
    expected.wanService = "WANIPConnection:1";
    expected.externalIp = "203.0.113.7";
    expected.status = "Connected";
    expected.lastError = "ERROR_NONE";
    expected.uptimeS = 86400;
    expected.linkType = "DSL";
    expected.physicalLink = "Up";
    expected.maxDownBps = 250000000;
    expected.maxUpBps = 40000000;
    expected.bytesSent = 123456789;
    expected.bytesReceived = 987654321;
    expected.mappings = {{10000, "192.168.1.100", 20000, "TCP", "mapping 0", true, 3600},
                         {10001, "192.168.1.100", 20001, "UDP", "mapping 1", true, 3600}};
    EXPECT_EQ(*info, expected);
    EXPECT_EQ(gateway.igd().requests(),
              (std::vector<std::string>{
                  "POST /ctl/IPConn GetExternalIPAddress", "POST /ctl/IPConn GetStatusInfo",
                  "POST /ctl/IPConn GetGenericPortMappingEntry", "POST /ctl/IPConn GetGenericPortMappingEntry",
                  "POST /ctl/IPConn GetGenericPortMappingEntry", "POST /ctl/CmnIfCfg GetCommonLinkProperties",
                  "POST /ctl/CmnIfCfg GetTotalBytesSent", "POST /ctl/CmnIfCfg GetTotalBytesReceived"}));
}

TEST_F(QueryIgdTest, ADeviceThatIsNotAGatewayIsNeverAsked)
{
    auto config = test::typical_gateway();
    config.device_type = "urn:schemas-upnp-org:device:MediaServer:1";
    LoopbackIgd gateway(config);
    EXPECT_FALSE(query(gateway, config));
    EXPECT_EQ(gateway.igd().request_count(), 0u);
}

TEST_F(QueryIgdTest, TriesIpConnectionsBeforePppOnesAndSkipsAnEmptyAddress)
{
    auto config = test::typical_gateway("0.0.0.0", 0);
    config.services = {{kPppType, "/ctl/PPPConn"}, {kIpType, "/ctl/IPConn"}, {kCommonType, "/ctl/CmnIfCfg"}};
    config.actions["/ctl/PPPConn"]["GetExternalIPAddress"] = {{"NewExternalIPAddress", " 198.51.100.4 "}};
    config.actions["/ctl/PPPConn"]["GetStatusInfo"] = {{"NewConnectionStatus", "Connected"}, {"NewUptime", "x"}};
    config.mapping_path = "/ctl/PPPConn";
    LoopbackIgd gateway(config);
    const auto info = query(gateway, config);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->externalIp, "198.51.100.4");
    EXPECT_EQ(info->wanService, "WANPPPConnection:1");
    EXPECT_EQ(info->status, "Connected");
    EXPECT_FALSE(info->uptimeS); // not a number
    EXPECT_FALSE(info->lastError);
    const auto requests = gateway.igd().requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0], "POST /ctl/IPConn GetExternalIPAddress");
    EXPECT_EQ(requests[1], "POST /ctl/PPPConn GetExternalIPAddress");
    EXPECT_EQ(requests[2], "POST /ctl/PPPConn GetStatusInfo");
}

TEST_F(QueryIgdTest, WithoutAnAddressTheFirstUsableServiceIsStillChosen)
{
    auto config = test::typical_gateway("0.0.0.0", 0);
    config.services = {{kIpType, "http://192.0.2.1/elsewhere"}, {kIpType, "/ctl/IPConn"},
                       {kCommonType, "/ctl/CmnIfCfg"}};
    LoopbackIgd gateway(config);
    const auto info = query(gateway, config);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->externalIp);
    EXPECT_EQ(info->wanService, "WANIPConnection:1");
    EXPECT_EQ(info->status, "Connected");
    for (const auto& request : gateway.igd().requests()) {
        EXPECT_EQ(request.find("elsewhere"), std::string::npos) << request;
    }
}

TEST_F(QueryIgdTest, ClassifiesTheExternalAddress)
{
    struct Case {
        std::string address;
        bool is_private;
        bool cgnat;
    };
    const Case cases[] = {
        {"100.72.1.5", false, true},   {"100.127.255.255", false, true}, {"100.128.0.1", false, false},
        {"192.168.1.20", true, false}, {"169.254.3.4", true, false},     {"10.1.2.3", true, false},
        {"172.31.0.1", true, false},   {"172.32.0.1", false, false},     {"203.0.113.7", false, false},
        {"2001:db8::1", false, false}, {"not an address", false, false},
    };
    for (const auto& c : cases) {
        const auto info = query(test::typical_gateway(c.address, 0));
        ASSERT_TRUE(info) << c.address;
        EXPECT_EQ(info->externalIp, c.address);
        EXPECT_EQ(info->externalPrivate, c.is_private) << c.address;
        EXPECT_EQ(info->externalCgnatRange, c.cgnat) << c.address;
    }
}

TEST_F(QueryIgdTest, MappingListEndsOnTheLimitOrAFault)
{
    struct Case {
        std::size_t count;
        std::optional<std::uint32_t> fault;
        std::size_t listed;
        bool truncated;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {0, std::nullopt, 0, false, std::nullopt},   {64, std::nullopt, 64, false, std::nullopt},
        {65, std::nullopt, 64, true, std::nullopt},  {70, std::nullopt, 64, true, std::nullopt},
        {3, 606, 0, false, "not_allowed"},           {3, 401, 0, false, "not_allowed"},
        {3, 501, 0, false, "not_allowed"},           {3, 402, 0, false, "failed"},
        {3, 713, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto config = test::typical_gateway("203.0.113.7", c.count);
        config.mapping_fault = c.fault;
        const auto info = query(config);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->mappings.size(), c.listed) << c.count;
        EXPECT_EQ(info->mappingsTruncated, c.truncated) << c.count;
        EXPECT_EQ(info->mappingsError, c.error) << c.count;
    }
}

TEST_F(QueryIgdTest, ReadsMappingEntriesFieldByField)
{
    auto config = test::typical_gateway("203.0.113.7", 10);
    config.mapping_values = [](std::size_t index) -> test::SoapValueList {
        switch (index) {
        case 0:
            return {{"NewExternalPort", "443"}, {"NewProtocol", "udp"}, {"NewInternalPort", "99999"},
                    {"NewLeaseDuration", "abc"},
                    {"NewPortMappingDescription", "\x01tab\there " + std::string(100, 'd')}};
        case 1: return {{"NewExternalPort", "1"}, {"NewEnabled", "0"}, {"NewInternalClient", "192.168.1.5"}};
        case 2: return {{"NewExternalPort", "2"}, {"NewEnabled", "TRUE"}, {"NewLeaseDuration", "4294967295"}};
        case 3: return {{"NewExternalPort", "3"}, {"NewEnabled", "true"}, {"NewInternalPort", "22"}};
        case 4: return {{"NewExternalPort", "4"}, {"NewEnabled", "True"}, {"NewPortMappingDescription", "  x  "}};
        default: return {{"NewExternalPort", "65536"}}; // not a port: the listing stops as failed
        }
    };
    const auto info = query(config);
    ASSERT_TRUE(info);
    const std::vector<PortMapping> expected = {
        {443, "", 0, "UDP", "tabhere " + std::string(72, 'd'), true, 0},
        {1, "192.168.1.5", 0, "", "", false, 0},
        {2, "", 0, "", "", false, 4294967295u},
        {3, "", 22, "", "", true, 0},
        {4, "", 0, "", "x", true, 0},
    };
    EXPECT_EQ(info->mappings, expected);
    EXPECT_EQ(info->mappingsError, "failed");
    EXPECT_FALSE(info->mappingsTruncated);
}

TEST_F(QueryIgdTest, LinkPropertiesKeepOnlyMeaningfulValues)
{
    auto config = test::typical_gateway("203.0.113.7", 0);
    config.actions["/ctl/CmnIfCfg"]["GetCommonLinkProperties"] = {{"NewWANAccessType", "UnConfigured"},
        {"NewLayer1UpstreamMaxBitRate", "0"}, {"NewLayer1DownstreamMaxBitRate", "-5"}};
    config.actions["/ctl/CmnIfCfg"]["GetTotalBytesSent"] = {{"NewTotalBytesSent", "0"}};
    config.actions["/ctl/CmnIfCfg"].erase("GetTotalBytesReceived"); // answers a fault
    const auto info = query(config);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->linkType);
    EXPECT_FALSE(info->physicalLink);
    EXPECT_FALSE(info->maxUpBps);
    EXPECT_FALSE(info->maxDownBps);
    EXPECT_EQ(info->bytesSent, 0u);
    EXPECT_FALSE(info->bytesReceived);
}

TEST_F(QueryIgdTest, AGatewayWithoutConnectionServicesStillGivesItsLinkFacts)
{
    auto config = test::typical_gateway("203.0.113.7", 3);
    config.services = {{kCommonType, "/ctl/CmnIfCfg"}};
    const auto info = query(config);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->wanService);
    EXPECT_FALSE(info->externalIp);
    EXPECT_FALSE(info->status);
    EXPECT_TRUE(info->mappings.empty());
    EXPECT_FALSE(info->mappingsError);
    EXPECT_EQ(info->linkType, "DSL");
    EXPECT_EQ(info->bytesReceived, 987654321u);
}

TEST_F(QueryIgdTest, ServicesPointingAtAnotherPortAreNeverCalled)
{
    auto config = test::typical_gateway("203.0.113.7", 3);
    config.services = {{kIpType, "http://127.0.0.1:1/ctl/IPConn"}, {kCommonType, "http://127.0.0.2/ctl/CmnIfCfg"}};
    LoopbackIgd gateway(config);
    const auto info = query(gateway, config);
    ASSERT_TRUE(info);
    EXPECT_EQ(gateway.igd().request_count(), 0u);
    EXPECT_FALSE(info->wanService);
    EXPECT_FALSE(info->linkType);
}

TEST(ShortServiceNameTest, KeepsTheLastTwoParts)
{
    EXPECT_EQ(short_service_name("urn:schemas-upnp-org:service:WANIPConnection:2"), "WANIPConnection:2");
    EXPECT_EQ(short_service_name("WANIPConnection:1"), "WANIPConnection:1");
    EXPECT_EQ(short_service_name("WANIPConnection"), "WANIPConnection");
    EXPECT_EQ(short_service_name("a::b"), ":b");
}

} // namespace
} // namespace vessa::upnp
