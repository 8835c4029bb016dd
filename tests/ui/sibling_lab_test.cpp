// The site-blocking panel in real Chromium against the real program, inside the lab's censored
// network: a DNS lie, an injected NXDOMAIN, a black hole, a reset after the name, an untrusted and
// an expired certificate, a bot check and a healthy site, a local name and a made-up one that
// encrypted DNS cannot answer for, and a public resolver's address answered by an impostor. The browser test itself is ui/tests/browser/sibling-lab.browser.test.ts; this test
// builds the lab and runs it in the client.
#include "tests/lab/censored_sites.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/ui/browser_lab_run.hpp"

#include <gtest/gtest.h>

namespace vessa::lab {
namespace {

using namespace std::chrono_literals;

using SiblingLabTest = BrowserLabTest;

TEST_F(SiblingLabTest, SiteChecksWorkInChromiumAgainstTheProgram)
{
    LabNetwork lab(censored_topology());
    auto zone = censored_zone();
    // A name of the local network, which only the router's resolver knows.
    zone.push_back("nas.lan. 300 IN A 192.168.1.20");
    zone.push_back("one.one.one.one. 300 IN A 1.1.1.1");
    zone.push_back("speed.cloudflare.com. 300 IN A 203.0.113.40");
    lab.start_server<FakeDnsServer>("router", "192.168.1.1", zone);
    // Something answers DNS on Cloudflare's address in its place: it cannot answer the question
    // only the real server answers.
    lab.start_server<FakeDnsServer>("cloudflare", "1.1.1.1", std::vector<std::string>{});
    start_censored_sites(lab, false);
    // 1.1.1.1 answers DNS over HTTPS and the CDN trace; the CDN's meta answer names the network.
    lab.start_server<ScriptedHttpServer>("cloudflare", "1.1.1.1", 443, ScriptedHttpServer::Responder([](const std::string& head) {
        if (head.starts_with("GET /cdn-cgi/trace")) {
            return http_reply(200, {}, "fl=1\nip=198.51.100.77\nloc=IR\n");
        }
        // Encrypted DNS cannot answer for these names, as when it is out of reach.
        if (head.find("name=nas.lan") != std::string::npos || head.find("name=nodoh.example") != std::string::npos) {
            return http_reply(503, {}, "");
        }
        return censored_doh_answer(head);
    }),
        TlsServerOptions{lab.trust().issue({"cloudflare-dns.com", "one.one.one.one", "1.1.1.1"})});
    lab.start_server<ScriptedHttpServer>("docs", "203.0.113.40", 443,
        std::map<std::string, ScriptedReply>{
            {"/meta", http_reply(200, {}, R"({"country":"IR","asn":64500,"asOrganization":"Lab Net"})")}},
        TlsServerOptions{lab.trust().issue({"speed.cloudflare.com"})});

    run_browser_file_in_lab(lab, "tests/browser/sibling-lab.browser.test.ts", {"VESSA_SIBLING_LAB=1"});
}

} // namespace
} // namespace vessa::lab
