#include "core/localhop/classify_hop.hpp"
#include "tests/support/addresses.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vessa::localhop {
namespace {

// A hop that answers 2 ms behind a router that answers; no page, no UPnP, on the path.
HopEvidence plain(const char* hop)
{
    HopEvidence e;
    e.router_rtt_ms = 1.0;
    e.hop_rtt_ms = 3.0;
    e.hop = test::ipv4(hop);
    e.router = test::ipv4("192.168.1.1");
    e.on_path = true;
    return e;
}

template <class Change>
HopEvidence with(const char* hop, Change change)
{
    auto e = plain(hop);
    change(e);
    return e;
}

TEST(ClassifyHopTest, TheFirstRuleThatAppliesDecides)
{
    const struct {
        std::string name;
        HopEvidence evidence;
        std::string role;
        std::string word;
    } cases[] = {
        {"the router's own address", plain("192.168.1.1"), "router", "router_itself"},
        {"the UPnP WAN address", with("192.168.100.2", [](auto& e) { e.upnp_wan = test::ipv4("192.168.100.2"); }), "router",
         "router_itself"},
        {"CGNAT", plain("100.64.0.1"), "provider", "cgnat"},
        {"CGNAT upper end", plain("100.127.255.254"), "provider", "cgnat"},
        {"just past CGNAT", plain("100.128.0.1"), "provider", "public"},
        {"public", plain("198.18.0.1"), "provider", "public"},
        {"silent", with("192.168.100.1", [](auto& e) { e.hop_rtt_ms.reset(); }), "silent", "no_answer"},
        {"silent but serving a page", with("10.1.1.1", [](auto& e) { e.hop_rtt_ms.reset(); e.web = true; }), "home",
         "web_page"},
        {"in the private WAN's /24",
         with("192.168.100.1", [](auto& e) { e.upnp_wan = test::ipv4("192.168.100.2"); e.hop_rtt_ms = 40.0; }), "home",
         "wan_subnet"},
        {"a public WAN's /24 is no evidence", with("10.0.0.1", [](auto& e) { e.upnp_wan = test::ipv4("203.0.113.7"); }),
         "provider", "no_evidence"},
        {"the router's page", with("10.0.0.138", [](auto& e) { e.web = true; e.same_page = true; }), "router",
         "same_page"},
        {"guessed while the router is silent", with("10.0.0.1", [](auto& e) {
             e.on_path = false;
             e.router_rtt_ms.reset();
         }),
         "unknown", "router_silent"},
        {"on the path while the router is silent", with("192.168.100.1", [](auto& e) { e.router_rtt_ms.reset(); }),
         "home", "home_range"},
        {"guessed, same reply TTL as the router", with("10.0.0.1", [](auto& e) {
             e.on_path = false;
             e.hop_reply_ttl = 64;
             e.router_reply_ttl = 64;
         }),
         "router", "same_reply_ttl"},
        {"on the path, same reply TTL", with("10.0.0.1", [](auto& e) {
             e.hop_reply_ttl = 64;
             e.router_reply_ttl = 64;
         }),
         "provider", "no_evidence"},
        {"exactly 15.0 ms further is not far", with("192.168.100.1", [](auto& e) { e.hop_rtt_ms = 16.0; }), "home",
         "home_range"},
        {"15.1 ms further is far", with("192.168.100.1", [](auto& e) { e.hop_rtt_ms = 16.1; }), "provider", "far"},
        {"far beats a web page", with("10.0.0.138", [](auto& e) { e.hop_rtt_ms = 30.0; e.web = true; }), "provider",
         "far"},
        {"a web page", with("10.0.0.138", [](auto& e) { e.web = true; }), "home", "web_page"},
        {"the home range", plain("192.168.100.1"), "home", "home_range"},
        {"10/8 without evidence", plain("10.0.0.138"), "provider", "no_evidence"},
        {"172.16/12 without evidence", plain("172.16.0.1"), "provider", "no_evidence"},
    };
    for (const auto& c : cases) {
        const auto verdict = classify_hop(c.evidence);
        EXPECT_EQ(hop_role_name(verdict.role), c.role) << c.name;
        EXPECT_EQ(verdict.evidence, c.word) << c.name;
    }
}

TEST(AddressRangesTest, SharedPrivatePublicAndSubnets)
{
    EXPECT_TRUE(is_shared(test::ipv4("100.64.0.0")));
    EXPECT_TRUE(is_shared(test::ipv4("100.127.255.255")));
    EXPECT_FALSE(is_shared(test::ipv4("100.63.255.255")));
    EXPECT_TRUE(is_private(test::ipv4("172.31.0.1")));
    EXPECT_FALSE(is_private(test::ipv4("172.32.0.1")));
    EXPECT_TRUE(is_public(test::ipv4("1.1.1.1")));
    EXPECT_FALSE(is_public(test::ipv4("100.100.1.1")));
    EXPECT_TRUE(same_subnet24(test::ipv4("192.168.8.20"), test::ipv4("192.168.8.254")));
    EXPECT_FALSE(same_subnet24(test::ipv4("192.168.8.20"), test::ipv4("192.168.9.20")));
}

} // namespace
} // namespace vessa::localhop
