#include "core/upnp/soap.hpp"

#include <gtest/gtest.h>

namespace vessa::upnp {
namespace {

TEST(SoapEnvelopeTest, WritesTheActionInTheServiceNamespaceWithEscapedValues)
{
    EXPECT_EQ(soap_envelope("urn:schemas-upnp-org:service:WANIPConnection:1", "GetGenericPortMappingEntry",
                            {{"NewPortMappingIndex", "3"}, {"NewDescription", "a&b<c>\"d'"}}),
              "<?xml version=\"1.0\"?>\r\n"
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
              "<u:GetGenericPortMappingEntry xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
              "<NewPortMappingIndex>3</NewPortMappingIndex><NewDescription>a&amp;b&lt;c>\"d'</NewDescription>"
              "</u:GetGenericPortMappingEntry></s:Body></s:Envelope>");
    EXPECT_EQ(soap_envelope("t", "GetStatusInfo", {}),
              "<?xml version=\"1.0\"?>\r\n"
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
              "<u:GetStatusInfo xmlns:u=\"t\"></u:GetStatusInfo></s:Body></s:Envelope>");
}

TEST(ParseSoapValuesTest, CollectsTrimmedDecodedNewValuesFirstOneWins)
{
    const auto values = parse_soap_values(
        "<s:Envelope><s:Body><u:X>"
        "<NewConnectionStatus>\n Connected \n</NewConnectionStatus>"
        "<NewLastConnectionError>AT&amp;T</NewLastConnectionError>"
        "<NewUptime></NewUptime>"
        "<NewConnectionStatus>Disconnected</NewConnectionStatus>"
        "<NewTyped xmlns:dt=\"x\">skipped</NewTyped>"
        "<NewUnclosed>value"
        "<OtherName>ignored</OtherName>"
        "</u:X></s:Body></s:Envelope>");
    const std::map<std::string, std::string, std::less<>> expected = {
        {"NewConnectionStatus", "Connected"},
        {"NewLastConnectionError", "AT&T"},
    };
    EXPECT_EQ(values, expected);
}

TEST(ParseSoapValuesTest, ExaminesAtMostTwoHundredElements)
{
    std::string body;
    for (int i = 0; i < 250; ++i) {
        body += "<NewV" + std::to_string(i) + ">x</NewV" + std::to_string(i) + ">";
    }
    const auto values = parse_soap_values(body);
    EXPECT_EQ(values.size(), 200u);
    EXPECT_TRUE(values.contains("NewV199"));
    EXPECT_FALSE(values.contains("NewV200"));
}

} // namespace
} // namespace vessa::upnp
