// The expert tools' views in real Chromium against the real program, inside the lab: public
// resolvers, a TLS site, NTP and STUN servers, the CDN trace, an IPv6-only host and an RDAP
// bootstrap play the internet the tools talk to. The browser test itself is
// ui/tests/browser/tool-views.browser.test.ts; this test builds the lab and runs it in the client.
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_ntp_server.hpp"
#include "tests/lab/servers/fake_stun_server.hpp"
#include "tests/lab/servers/fake_web_page_server.hpp"
#include "tests/lab/servers/https_trace_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/ui/browser_lab_run.hpp"

#include <gtest/gtest.h>

namespace vessa::lab {
namespace {

using namespace std::chrono_literals;

// What the client's own resolver (on the router) knows.
const std::vector<std::string> kSystemZone = {
    "site.example. 300 IN A 203.0.113.10",
    "expired.example. 300 IN A 203.0.113.11",
    "time.cloudflare.com. 300 IN A 1.1.1.1",
    "pool.ntp.org. 300 IN A 8.8.8.8",
    "time.google.com. 300 IN A 9.9.9.9",
    "stun.l.google.com. 300 IN A 8.8.8.8",
    "stun.cloudflare.com. 300 IN A 1.1.1.1",
    "one.one.one.one. 300 IN A 1.1.1.1",
    "one.one.one.one. 300 IN AAAA 2606:4700:4700::1111",
    "ipv6.google.com. 300 IN AAAA 2001:4860:4860::8888",
    "rdap.org. 300 IN A 198.51.100.10",
    "rdap.db.ripe.net. 300 IN A 198.51.100.20",
};

// The public resolvers the DNS inspector compares; quad9 hands out a private address.
std::vector<std::string> resolver_zone(const std::string& shop_address)
{
    return {
        "shop.example. 300 IN A " + shop_address,
        "note.example. 300 IN TXT \"<img src=x onerror=window.__injected=1>\"",
    };
}

constexpr const char* kRipeAnswer = R"({"objectClassName": "ip network", "handle": "193.0.0.0 - 193.0.7.255",
    "startAddress": "193.0.0.0", "endAddress": "193.0.7.255", "name": "<b>RIPE-NCC</b>", "type": "ASSIGNED PA",
    "country": "NL", "cidr0_cidrs": [{"v4prefix": "193.0.0.0", "length": 21}]})";

using ToolViewsLabTest = LabTest;

TEST_F(ToolViewsLabTest, ViewsWorkInChromiumAgainstTheProgram)
{
    LabNetwork lab;
    lab.start_server<FakeDnsServer>("router", "192.168.1.1", kSystemZone);
    lab.start_server<FakeDnsServer>("cloudflare", "1.1.1.1", resolver_zone("104.16.132.229"));
    lab.start_server<FakeDnsServer>("google", "8.8.8.8", resolver_zone("104.16.132.229"));
    lab.start_server<FakeDnsServer>("quad9", "9.9.9.9", resolver_zone("10.0.0.1"));

    // The TLS site, an expired one, and a plain-HTTP address that redirects to the site.
    lab.start_server<ScriptedHttpServer>("docs", "203.0.113.10", 443,
        std::map<std::string, ScriptedReply>{{"/", http_reply(200, {{"Server", "lab<script>"}}, "hello")}},
        TlsServerOptions{lab.trust().issue({"site.example", "www.site.example"})});
    lab.start_server<ScriptedHttpServer>("docs", "203.0.113.10", 80,
        std::map<std::string, ScriptedReply>{{"/", http_reply(301, {{"Location", "https://site.example/"}})}});
    lab.start_server<ScriptedHttpServer>("docs", "203.0.113.11", 443, std::map<std::string, ScriptedReply>{},
        TlsServerOptions{lab.trust().issue({"expired.example"}, CertificateOptions{.valid_from = -240h, .valid_until = -1h})});

    lab.start_server<FakeNtpServer>("cloudflare", "1.1.1.1");
    lab.start_server<FakeNtpServer>("google", "8.8.8.8");
    lab.start_server<FakeNtpServer>("quad9", "9.9.9.9", NtpServerSettings{.behaviour = NtpBehaviour::kiss_rate});

    lab.start_server<FakeStunServer>("google",
        StunServerSettings{.address = "8.8.8.8", .port = 19302, .other_address = "8.8.4.4", .other_port = 19303});
    lab.start_server<FakeStunServer>("cloudflare", StunServerSettings{.address = "1.1.1.1", .port = 3478});

    auto& v4 = lab.start_server<HttpsTraceServer>("cloudflare", lab.trust().issue({"one.one.one.one", "1.1.1.1"}), "1.1.1.1");
    v4.set_default_reply({.body = "ip=203.0.113.7\nloc=DE\n"});
    auto& v6 = lab.start_server<HttpsTraceServer>("cloudflare",
        lab.trust().issue({"one.one.one.one", "2606:4700:4700::1111"}), "2606:4700:4700::1111");
    v6.set_default_reply({.body = "ip=2001:db8:d0c::7\nloc=NL\n"});
    lab.start_server<FakeWebPageServer>("google", "2001:4860:4860::8888", 80, FakePage{.status = 200});

    lab.start_server<FakeWebPageServer>("docs", "198.51.100.10", 443,
        FakePage{.status = 302, .headers = {{"Location", "https://rdap.db.ripe.net/ip/193.0.6.139"}}},
        lab.trust().issue({"rdap.org", "198.51.100.10"}));
    lab.start_server<FakeWebPageServer>("docs", "198.51.100.20", 443,
        FakePage{.status = 200, .headers = {{"Content-Type", "application/rdap+json"}}, .body = kRipeAnswer},
        lab.trust().issue({"rdap.db.ripe.net", "198.51.100.20"}));

    run_browser_file_in_lab(lab, "tests/browser/tool-views.browser.test.ts", {"VESSA_TOOL_LAB=1"});
}

} // namespace
} // namespace vessa::lab
