#include "core/upnp/router_info.hpp"

#include <gtest/gtest.h>

namespace vessa::upnp {
namespace {

TEST(RouterInfoJsonTest, WritesDeclaredOrderAndLeavesOutAbsentValues)
{
    RouterInfo info;
    info.location = "http://192.168.1.1:5000/rootDesc.xml";
    EXPECT_EQ(json::compact(info.to_json()),
              R"({"location":"http://192.168.1.1:5000/rootDesc.xml","externalPrivate":false,)"
              R"("externalCgnatRange":false,"mappings":[],"mappingsTruncated":false})");

    info.friendlyName = "Router";
    info.manufacturer = "Maker";
    info.modelName = "Gate";
    info.modelNumber = "7";
    info.wanService = "WANIPConnection:1";
    info.externalIp = "100.72.1.5";
    info.externalCgnatRange = true;
    info.status = "Connected";
    info.lastError = "ERROR_NONE";
    info.uptimeS = 18446744073709551615ull;
    info.linkType = "DSL";
    info.physicalLink = "Up";
    info.maxDownBps = 250000000;
    info.maxUpBps = 40000000;
    info.bytesSent = 0;
    info.bytesReceived = 5;
    info.mappings.push_back({8080, "192.168.1.100", 80, "TCP", "web", false, 3600});
    info.mappingsTruncated = true;
    info.mappingsError = "failed";
    EXPECT_EQ(json::compact(info.to_json()),
              R"({"location":"http://192.168.1.1:5000/rootDesc.xml","friendlyName":"Router","manufacturer":"Maker",)"
              R"("modelName":"Gate","modelNumber":"7","wanService":"WANIPConnection:1","externalIp":"100.72.1.5",)"
              R"("externalPrivate":false,"externalCgnatRange":true,"status":"Connected","lastError":"ERROR_NONE",)"
              R"("uptimeS":18446744073709551615,"linkType":"DSL","physicalLink":"Up","maxDownBps":250000000,)"
              R"("maxUpBps":40000000,"bytesSent":0,"bytesReceived":5,"mappings":[{"externalPort":8080,)"
              R"("internalClient":"192.168.1.100","internalPort":80,"protocol":"TCP","description":"web",)"
              R"("enabled":false,"leaseS":3600}],"mappingsTruncated":true,"mappingsError":"failed"})");
}

} // namespace
} // namespace vessa::upnp
