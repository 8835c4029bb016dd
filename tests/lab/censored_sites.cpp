#include "tests/lab/censored_sites.hpp"

#include <chrono>
#include <map>

#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/lab/servers/sni_reset_server.hpp"

namespace vessa::lab {

using namespace std::chrono_literals;
using censorship::SiteVerdict;

namespace censored_sites_detail {

std::string doh_body(const std::string& name)
{
    for (const auto& site : censored_sites()) {
        if (site.name == name && !site.doh_answer.empty()) {
            return R"({"Status":0,"Answer":[{"name":")" + name + R"(.","type":1,"TTL":60,"data":")" + site.doh_answer +
                   R"("}]})";
        }
    }
    return R"({"Status":3})";
}

// A JSON DNS-over-HTTPS endpoint answering from the table by the query's "name".
ScriptedReply doh_answer(const std::string& head)
{
    const auto start = head.find("name=");
    const auto end = head.find_first_of("& ", start);
    const std::string name = start == std::string::npos ? "" : head.substr(start + 5, end - start - 5);
    return http_reply(200, {{"Content-Type", "application/dns-json"}}, doh_body(name));
}

} // namespace censored_sites_detail

using namespace censored_sites_detail;

ScriptedReply censored_doh_answer(const std::string& head)
{
    return doh_answer(head);
}

const std::vector<CensoredSite>& censored_sites()
{
    static const std::vector<CensoredSite> sites = {
        {"healthy.example", "healthy site", "203.0.113.10", "203.0.113.10", SiteVerdict::ok},
        {"slow.example", "slow healthy site (1.5 s to the head)", "203.0.113.11", "203.0.113.11", SiteVerdict::ok},
        {"bogon.example", "bogon answer from the system resolver", "127.0.0.1", "203.0.113.10", SiteVerdict::dns_poisoned},
        {"private.example", "private answer from the system resolver", "10.10.34.35", "203.0.113.10",
            SiteVerdict::dns_poisoned},
        {"nxinject.example", "NXDOMAIN injected", "", "203.0.113.10", SiteVerdict::dns_failed},
        {"missing.example", "name that does not exist", "", "", SiteVerdict::not_found},
        {"sni.example", "RST on the TLS name", "203.0.113.12", "203.0.113.12", SiteVerdict::tls_blocked},
        {"blackhole.example", "TCP black hole", "203.0.113.13", "203.0.113.13", SiteVerdict::ip_blocked},
        {"untrusted.example", "certificate from an untrusted CA", "203.0.113.14", "203.0.113.14",
            SiteVerdict::tls_intercepted},
        {"expired.example", "expired certificate", "203.0.113.15", "203.0.113.15", SiteVerdict::certificate_expired},
        {"wrongname.example", "wrong name on an address DoH confirms", "203.0.113.16", "203.0.113.16",
            SiteVerdict::site_misconfigured},
        {"blockpage.example", "short block page", "203.0.113.17", "203.0.113.17", SiteVerdict::server_refused},
        {"redirect.example", "302 to a block page", "203.0.113.18", "203.0.113.18", SiteVerdict::server_refused},
        {"status451.example", "451", "203.0.113.19", "203.0.113.19", SiteVerdict::server_refused},
        {"botcheck.example", "403 bot-check page", "203.0.113.20", "203.0.113.20", SiteVerdict::ok},
        {"forbidden.example", "plain 403", "203.0.113.21", "203.0.113.21", SiteVerdict::server_refused},
    };
    return sites;
}

Topology censored_topology()
{
    auto topology = home_topology();
    // The black hole: a router on the way drops everything for that address without a word.
    topology.node("internet").nftables = forward_drop_ruleset({"ip daddr 203.0.113.13"});
    return topology;
}

std::vector<std::string> censored_zone()
{
    std::vector<std::string> lines = {"cloudflare-dns.com. 300 IN A 1.1.1.1", "dns.google. 300 IN A 8.8.8.8"};
    for (const auto& site : censored_sites()) {
        if (!site.system_answer.empty()) {
            lines.push_back(site.name + ". 300 IN A " + site.system_answer);
        }
    }
    return lines;
}

void start_censored_sites(LabNetwork& network, bool with_doh)
{
    auto& trust = network.trust();
    if (with_doh) {
        network.start_server<ScriptedHttpServer>("cloudflare", "1.1.1.1", 443, ScriptedHttpServer::Responder(doh_answer),
            TlsServerOptions{trust.issue({"cloudflare-dns.com", "1.1.1.1"})});
        network.start_server<ScriptedHttpServer>("google", "8.8.8.8", 443, ScriptedHttpServer::Responder(doh_answer),
            TlsServerOptions{trust.issue({"dns.google", "8.8.8.8"})});
    }
    const auto serve = [&](const std::string& address, ScriptedReply reply, ServerCredentials credentials) {
        network.start_server<ScriptedHttpServer>("docs", address, 443,
            std::map<std::string, ScriptedReply>{{"/", std::move(reply)}}, TlsServerOptions{std::move(credentials)});
    };
    serve("203.0.113.10", http_reply(200, {{"Content-Length", "18"}}, "<html>hello</html>"),
        trust.issue({"healthy.example", "bogon.example", "private.example", "nxinject.example"}));
    serve("203.0.113.11",
        ScriptedReply{.pieces = {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n\r\nhello"}, .gap = 1500ms},
        trust.issue({"slow.example"}));
    network.start_server<SniResetServer>("docs", "203.0.113.12", 443, std::vector<std::string>{"sni.example"},
        "203.0.113.10", 443);
    serve("203.0.113.14", http_reply(200, {}, "x"), trust.issue({"untrusted.example"}, CertificateOptions{.self_signed = true}));
    serve("203.0.113.15", http_reply(200, {}, "x"),
        trust.issue({"expired.example"}, CertificateOptions{.valid_from = -48h, .valid_until = -24h}));
    serve("203.0.113.16", http_reply(200, {}, "x"), trust.issue({"other.example"}));
    serve("203.0.113.17",
        http_reply(200, {},
            "<html><body><h1>Access denied</h1><p>This service is not available in your country.</p></body></html>"),
        trust.issue({"blockpage.example"}));
    serve("203.0.113.18",
        http_reply(302, {{"Location", "https://blocked.example/?reason=sanction"}},
            "<html>This site is not available in your region.</html>"),
        trust.issue({"redirect.example"}));
    serve("203.0.113.19", http_reply(451, {}, "Unavailable For Legal Reasons"), trust.issue({"status451.example"}));
    serve("203.0.113.20", http_reply(403, {}, "<html><title>Just a moment...</title></html>"),
        trust.issue({"botcheck.example"}));
    serve("203.0.113.21", http_reply(403, {}, "Forbidden"), trust.issue({"forbidden.example"}));
}

} // namespace vessa::lab
