#include "core/upnp/upnp_url.hpp"

#include <gtest/gtest.h>

namespace vessa::upnp {
namespace {

TEST(ParseUrlTest, SplitsAnHttpUrlAndFillsTheDefaultPort)
{
    const auto url = parse_url("http://192.168.1.1/rootDesc.xml?x=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "http");
    EXPECT_EQ(url->host, "192.168.1.1");
    EXPECT_EQ(url->port, 80);
    EXPECT_EQ(url->target, "/rootDesc.xml?x=1");
    EXPECT_EQ(parse_url("HTTP://10.0.0.1:5000")->target, "/");
    EXPECT_EQ(parse_url("HTTP://10.0.0.1:5000")->scheme, "http");
    EXPECT_EQ(parse_url("https://10.0.0.1/")->port, 443);
}

TEST(ParseUrlTest, RefusesTextsThatAreNotAbsoluteUrls)
{
    for (const char* text : {"", "/rootDesc.xml", "192.168.1.1:5000/x", "http://", "http://a b/",
                             "http://1.2.3.4:99999/"}) {
        EXPECT_FALSE(parse_url(text)) << text;
    }
    EXPECT_FALSE(parse_url(std::string_view("http://1.2.3.4/\0x", 17)));
}

TEST(ResolveControlUrlTest, ResolvesReferencesAgainstTheDescriptionUrl)
{
    struct Case {
        const char* control;
        const char* target;
    };
    const Case cases[] = {
        {"/ctl/IPConn", "/ctl/IPConn"},
        {"ctl/IPConn", "/upnp/ctl/IPConn"},
        {"../ctl", "/ctl"},
        {"http://192.168.1.1:5000/abs", "/abs"},
        {"?q=1", "/upnp/rootDesc.xml?q=1"},
    };
    for (const auto& c : cases) {
        const auto url = resolve_control_url("http://192.168.1.1:5000/upnp/rootDesc.xml", c.control);
        ASSERT_TRUE(url) << c.control;
        EXPECT_EQ(url->target, c.target) << c.control;
        EXPECT_EQ(url->host, "192.168.1.1");
        EXPECT_EQ(url->port, 5000);
    }
}

TEST(ResolveControlUrlTest, RefusesAnotherHostPortOrScheme)
{
    const char* base = "http://192.168.1.1/desc.xml";
    EXPECT_TRUE(resolve_control_url(base, "http://192.168.1.1:80/ctl"));
    for (const char* control : {"http://192.168.1.2/ctl", "http://192.168.1.1:8080/ctl", "https://192.168.1.1/ctl",
                                "//192.168.1.9/ctl", "ftp://192.168.1.1/ctl"}) {
        EXPECT_FALSE(resolve_control_url(base, control)) << control;
    }
    EXPECT_FALSE(resolve_control_url("not a url", "/ctl"));
}

} // namespace
} // namespace vessa::upnp
