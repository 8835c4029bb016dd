#include "core/upnp/device_description.hpp"

#include <gtest/gtest.h>

namespace vessa::upnp {
namespace {

constexpr std::string_view kGateway = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
  <URLBase>http://192.168.1.1:5000</URLBase>
  <device>
    <deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
    <friendlyName> Home &amp; Garden Router </friendlyName>
    <manufacturer>Maker</manufacturer>
    <modelName>Gate</modelName>
    <modelNumber></modelNumber>
    <serviceList>
      <service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>
        <controlURL>/ctl/L3F</controlURL></service>
    </serviceList>
    <deviceList>
      <device>
        <deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
        <friendlyName>WANDevice</friendlyName>
        <modelNumber>9</modelNumber>
        <serviceList>
          <service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
            <controlURL>/ctl/CmnIfCfg</controlURL></service>
          <service><serviceType>urn:schemas-upnp-org:service:NoControl:1</serviceType></service>
        </serviceList>
        <deviceList><device>
          <deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
          <serviceList>
            <service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>
              <controlURL>/ctl/IPConn</controlURL></service>
          </serviceList>
        </device></deviceList>
      </device>
    </deviceList>
  </device>
</root>)";

TEST(DeviceDescriptionTest, ReadsTheRootDeviceAndEveryServiceWithAControlUrl)
{
    const auto description = parse_device_description(kGateway);
    ASSERT_TRUE(description);
    EXPECT_EQ(description->deviceType, "urn:schemas-upnp-org:device:InternetGatewayDevice:1");
    EXPECT_EQ(description->friendlyName, "Home & Garden Router");
    EXPECT_EQ(description->manufacturer, "Maker");
    EXPECT_EQ(description->modelName, "Gate");
    // Empty in the root device; the embedded device's number does not stand in for it.
    EXPECT_FALSE(description->modelNumber);
    EXPECT_EQ(description->urlBase, "http://192.168.1.1:5000");
    EXPECT_EQ(description->services,
              (std::vector<UpnpService>{
                  {"urn:schemas-upnp-org:service:Layer3Forwarding:1", "/ctl/L3F"},
                  {"urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1", "/ctl/CmnIfCfg"},
                  {"urn:schemas-upnp-org:service:WANIPConnection:1", "/ctl/IPConn"},
              }));
    EXPECT_TRUE(is_gateway_device(*description));
}

TEST(DeviceDescriptionTest, AMediaServerWithAnEmbeddedGatewayIsNotAGateway)
{
    const auto description = parse_device_description(
        "<root><device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><deviceList><device>"
        "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType></device></deviceList>"
        "</device></root>");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->deviceType, "urn:schemas-upnp-org:device:MediaServer:1");
    EXPECT_FALSE(is_gateway_device(*description));
}

TEST(DeviceDescriptionTest, NothingWithoutADeviceElement)
{
    EXPECT_FALSE(parse_device_description("<root><specVersion/></root>"));
    EXPECT_FALSE(parse_device_description("not xml at all"));
    EXPECT_FALSE(parse_device_description("<root><device><deviceType>x</deviceType>")); // never closed
    const auto bare = parse_device_description("<device></device>");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(is_gateway_device(*bare));
}

} // namespace
} // namespace vessa::upnp
