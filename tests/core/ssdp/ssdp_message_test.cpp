#include "core/ssdp/ssdp_message.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vessa::ssdp {
namespace {

TEST(SsdpSearchTest, WritesTheSearchRequestWithMxTwo)
{
    EXPECT_EQ(ssdp_search("ssdp:all"),
              "M-SEARCH * HTTP/1.1\r\n"
              "HOST: 239.255.255.250:1900\r\n"
              "MAN: \"ssdp:discover\"\r\n"
              "MX: 2\r\n"
              "ST: ssdp:all\r\n"
              "\r\n");
}

TEST(ParseSsdpReplyTest, ReadsAResponseWithUpperCaseHeaderNames)
{
    const auto reply = parse_ssdp_reply(
        "HTTP/1.1 200 OK\r\n"
        "CACHE-CONTROL: max-age=120\r\n"
        "LOCATION: http://192.168.1.1:5000/rootDesc.xml\r\n"
        "SERVER: Linux/5.4 UPnP/1.1 MiniUPnPd/2.2\r\n"
        "ST:   urn:schemas-upnp-org:device:InternetGatewayDevice:1  \r\n"
        "USN: uuid:abc::urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
        "\r\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->location, "http://192.168.1.1:5000/rootDesc.xml");
    EXPECT_EQ(reply->st, "urn:schemas-upnp-org:device:InternetGatewayDevice:1");
    EXPECT_EQ(reply->usn, "uuid:abc::urn:schemas-upnp-org:device:InternetGatewayDevice:1");
    EXPECT_EQ(reply->server, "Linux/5.4 UPnP/1.1 MiniUPnPd/2.2");
}

TEST(ParseSsdpReplyTest, AcceptsOnlySuccessAndNotifyFirstLines)
{
    struct Case {
        std::string first_line;
        bool accepted;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK", true},
        {"HTTP/1.0 200 OK", true},
        {"NOTIFY * HTTP/1.1", true},
        {"HTTP/1.1 404 Not Found", false},
        {"http/1.1 200 OK", false},
        {"M-SEARCH * HTTP/1.1", false},
        {" HTTP/1.1 200 OK", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto reply = parse_ssdp_reply(c.first_line + "\r\nST: upnp:rootdevice\r\n\r\n");
        EXPECT_EQ(reply.has_value(), c.accepted) << c.first_line;
    }
}

TEST(ParseSsdpReplyTest, NotifyTypeFillsTheSearchTarget)
{
    const auto reply = parse_ssdp_reply("NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n\r\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->st, "upnp:rootdevice");
    EXPECT_FALSE(reply->location);
}

TEST(ParseSsdpReplyTest, NeedsALocationOrASearchTarget)
{
    EXPECT_FALSE(parse_ssdp_reply("HTTP/1.1 200 OK\r\nSERVER: x\r\nUSN: uuid:1\r\n\r\n"));
    EXPECT_FALSE(parse_ssdp_reply("HTTP/1.1 200 OK\r\nLOCATION:    \r\nST:\r\n\r\n"));
    EXPECT_TRUE(parse_ssdp_reply("HTTP/1.1 200 OK\r\nLocation: http://x/\r\n"));
}

TEST(ParseSsdpReplyTest, LaterHeadersReplaceEarlierOnesAndNtSharesTheStField)
{
    const auto reply = parse_ssdp_reply(
        "HTTP/1.1 200 OK\nST: first\nLOCATION: http://a/\nno colon here\nNT: second\nlocation: http://b/\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->st, "second");
    EXPECT_EQ(reply->location, "http://b/");
}

TEST(ParseSsdpReplyTest, RefusesBytesThatAreNotUtf8)
{
    EXPECT_FALSE(parse_ssdp_reply(std::string("HTTP/1.1 200 OK\r\nST: caf\xC3\r\n\r\n")));
    EXPECT_TRUE(parse_ssdp_reply(std::string("HTTP/1.1 200 OK\r\nST: caf\xC3\xA9\r\n\r\n")));
}

TEST(ParseSsdpReplyTest, DropsControlCharactersAndKeepsThreeHundredCharacters)
{
    std::string long_value(400, 'x');
    long_value[0] = '\x01';
    long_value[1] = '\x7F';
    const auto reply = parse_ssdp_reply("HTTP/1.1 200 OK\r\nSERVER: " + long_value
                                        + "\r\nST: a\xC2\x85" "b\xC3\xA9\r\n\r\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->server, std::string(300, 'x'));
    // U+0085 is dropped, U+00E9 is kept.
    EXPECT_EQ(reply->st, "ab\xC3\xA9");
}

TEST(ParseSsdpReplyTest, ReadsRawDatagramBytes)
{
    const std::string text = "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(parse_ssdp_reply(bytes), parse_ssdp_reply(text));
}

} // namespace
} // namespace vessa::ssdp
