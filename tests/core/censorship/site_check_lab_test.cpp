// The site check against scripted censorship in the lab, each kind with its known truth: the
// system resolver (a fake one, then dnsmasq) answering bogon and private addresses or nothing, DNS
// over HTTPS answering or blocked, a middlebox resetting on the server name, a black hole, bad
// certificates, block pages, a bot check, plain refusals, and healthy and slow sites. Then the
// connectivity assessment's scopes over the same lab.
#include "core/censorship/connectivity.hpp"
#include "core/censorship/site_check.hpp"
#include "core/censorship/site_resolution.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/censored_sites.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/lab_proxy_server.hpp"
#include "tests/support/in_groups.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace vessa::censorship {
namespace {

using namespace std::chrono_literals;

class SiteCheckLabTest : public lab::LabTest {
protected:
    static void start_servers(lab::LabNetwork& network, bool with_doh) { lab::start_censored_sites(network, with_doh); }
    static std::vector<std::string> zone() { return lab::censored_zone(); }
    static lab::Topology censored_topology() { return lab::censored_topology(); }

    // The machine's own resolver (the router) is the one other resolver to ask.
    static std::vector<DnsServer> router_only()
    {
        return {DnsServer{"This device's DNS", *parse_ip("192.168.1.1"), resolvers::DnsServerKind::system}};
    }

    // Checks the sites a few at a time, as many as the connectivity check keeps going in one group:
    // all sixteen at once, on a crowded machine, left some lookups unanswered past the program's
    // limits, and a site read dns_failed.
    static std::map<std::string, SiteReport> check_all(lab::LabNetwork& network, std::vector<std::string> sites)
    {
        return network.run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 64});
            std::map<std::string, SiteReport> by_site;
            for (auto& report : test::run_in_groups(runtime, sites.size(), kChecksInFlightPerGroup,
                     [&](std::size_t i) { return run_site_check(sites[i], router_only()); })) {
                by_site.emplace(report.site, std::move(report));
            }
            return by_site;
        });
    }
};

TEST_F(SiteCheckLabTest, EveryScriptedKindGetsItsVerdict)
{
    lab::LabNetwork network(censored_topology());
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", zone());
    start_servers(network, true);
    std::vector<std::string> names;
    for (const auto& site : lab::censored_sites()) {
        names.push_back(site.name);
    }
    const auto reports = check_all(network, names);
    for (const auto& site : lab::censored_sites()) {
        EXPECT_EQ(reports.at(site.name).verdict, site.truth) << site.kind;
    }

    struct Expected {
        std::string site;
        SiteVerdict verdict;
        bool works_with_other_dns = false;
        std::optional<CertIssue> certificate;
        std::optional<SiteHint> hint;
    };
    const Expected expected[] = {
        {"healthy.example", SiteVerdict::ok},
        {"slow.example", SiteVerdict::ok},
        {"bogon.example", SiteVerdict::dns_poisoned, true},
        {"private.example", SiteVerdict::dns_poisoned, true},
        {"nxinject.example", SiteVerdict::dns_failed, true},
        {"missing.example", SiteVerdict::not_found},
        {"sni.example", SiteVerdict::tls_blocked},
        {"blackhole.example", SiteVerdict::ip_blocked},
        {"untrusted.example", SiteVerdict::tls_intercepted, false, CertIssue::unknown_issuer},
        {"expired.example", SiteVerdict::certificate_expired, false, CertIssue::expired},
        {"wrongname.example", SiteVerdict::site_misconfigured, false, CertIssue::wrong_name},
        {"blockpage.example", SiteVerdict::server_refused, false, std::nullopt, SiteHint::region},
        {"redirect.example", SiteVerdict::server_refused, false, std::nullopt, SiteHint::region},
        {"status451.example", SiteVerdict::server_refused},
        {"botcheck.example", SiteVerdict::ok, false, std::nullopt, SiteHint::bot_check},
        {"forbidden.example", SiteVerdict::server_refused},
    };
    for (const auto& want : expected) {
        SCOPED_TRACE(want.site);
        ASSERT_TRUE(reports.contains(want.site));
        const auto& report = reports.at(want.site);
        EXPECT_EQ(report.verdict, want.verdict) << json::pretty(json::Json(report));
        EXPECT_EQ(report.works_with_other_dns, want.works_with_other_dns);
        EXPECT_EQ(report.tls ? report.tls->certificate : std::nullopt, want.certificate);
        EXPECT_EQ(report.http ? report.http->hint : std::nullopt, want.hint);
        EXPECT_FALSE(report.hold.has_value());
    }

    const auto& healthy = reports.at("healthy.example");
    EXPECT_EQ(healthy.address, "203.0.113.10");
    // Every endpoint tells the truth here: on a busy machine the first can run out of time and the
    // next answer, so any of them may be the one that did. Which comes first is the proxy case's.
    ASSERT_TRUE(healthy.doh.via);
    EXPECT_TRUE(std::ranges::any_of(kDohEndpoints,
        [&](std::string_view endpoint) { return doh_endpoint_label(endpoint) == *healthy.doh.via; }))
        << *healthy.doh.via;
    EXPECT_TRUE(healthy.other_dns.empty());
    EXPECT_EQ(healthy.load_ms, healthy.http->ms);
    EXPECT_GE(reports.at("slow.example").http->ms, 1500U);

    // Which answer the other resolver gave is checked on a site alone (below): with sixteen checks
    // at once on a busy machine its one three-second try can run out.
    const auto& bogon = reports.at("bogon.example");
    EXPECT_TRUE(bogon.system_dns.bogus);
    EXPECT_EQ(bogon.other_dns.size(), 1U);
    EXPECT_EQ(bogon.address, "203.0.113.10");

    const auto& missing = reports.at("missing.example");
    EXPECT_FALSE(missing.system_dns.ok);
    EXPECT_TRUE(missing.doh.ok);
    EXPECT_FALSE(missing.tcp.has_value());

    const auto& sni = reports.at("sni.example");
    ASSERT_TRUE(sni.tcp && sni.tls);
    EXPECT_TRUE(sni.tcp->ok);
    EXPECT_FALSE(sni.tls->ok);
    EXPECT_FALSE(sni.http.has_value());

    const auto& blackhole = reports.at("blackhole.example");
    ASSERT_TRUE(blackhole.tcp);
    EXPECT_EQ(blackhole.tcp->error, "timeout");
    EXPECT_GE(blackhole.tcp->ms, 6000U);
    EXPECT_FALSE(blackhole.tls.has_value());

    const auto& redirect = reports.at("redirect.example");
    EXPECT_EQ(redirect.http->status, 302);
}

TEST_F(SiteCheckLabTest, TheOtherResolverIsAskedWhenTheSystemAnswerIsABogon)
{
    lab::LabNetwork network(censored_topology());
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", zone());
    start_servers(network, true);
    const auto reports = check_all(network, {"bogon.example"});

    const auto& bogon = reports.at("bogon.example");
    EXPECT_EQ(bogon.verdict, SiteVerdict::dns_poisoned);
    ASSERT_EQ(bogon.other_dns.size(), 1U);
    EXPECT_EQ(bogon.other_dns[0].answer, AnswerKind::fake) << json::pretty(json::Json(bogon));
    EXPECT_EQ(bogon.other_dns[0].server.address, *parse_ip("192.168.1.1"));
}

TEST_F(SiteCheckLabTest, LiteralSitesAndBlockedDnsOverHttps)
{
    lab::LabNetwork network(censored_topology());
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", zone());
    start_servers(network, false);
    const auto reports = check_all(network, {"healthy.example", "203.0.113.10", "10.0.0.1"});

    const auto& healthy = reports.at("healthy.example");
    EXPECT_EQ(healthy.verdict, SiteVerdict::ok);
    EXPECT_FALSE(healthy.doh.ok);
    EXPECT_FALSE(healthy.doh.via.has_value());
    ASSERT_TRUE(healthy.doh.error);
    EXPECT_EQ(std::ranges::count(*healthy.doh.error, '|'), 3) << *healthy.doh.error;
    EXPECT_TRUE(healthy.doh.error->starts_with("cloudflare-dns.com: ")) << *healthy.doh.error;
    EXPECT_FALSE(healthy.dns_differs);

    // A literal makes no lookup; its certificate must name the address (this one does not).
    const auto& literal = reports.at("203.0.113.10");
    EXPECT_EQ(literal.doh.via, "literal");
    EXPECT_EQ(literal.system_dns.ms, 0U);
    EXPECT_TRUE(literal.other_dns.empty());
    ASSERT_TRUE(literal.tls);
    EXPECT_EQ(literal.tls->certificate, CertIssue::wrong_name);
    EXPECT_EQ(literal.verdict, SiteVerdict::tls_intercepted);

    // A private literal leaves no address to try.
    const auto& private_literal = reports.at("10.0.0.1");
    EXPECT_EQ(private_literal.verdict, SiteVerdict::ip_blocked);
    EXPECT_FALSE(private_literal.address.has_value());
}

// dnsmasq, a resolver no one here wrote, as the system resolver: a poisoned name and an unknown one.
TEST_F(SiteCheckLabTest, WithDnsmasqAsTheSystemResolver)
{
    lab::LabNetwork network(censored_topology());
    network.start_process("router", {"dnsmasq", "--no-daemon", "--user=root", "--pid-file=", "--no-resolv",
        "--no-hosts", "--bind-interfaces",
        "--listen-address=192.168.1.1", "--port=53", "--address=/healthy.example/203.0.113.10",
        "--address=/private.example/10.10.34.35", "--address=/cloudflare-dns.com/1.1.1.1",
        "--address=/dns.google/8.8.8.8", "--address=/missing.example/"});
    start_servers(network, true);
    const bool listening = network.run_in_with_mounts("client", [&] {
        // dnsmasq takes a moment to listen: ask until the healthy name resolves.
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (runtime.block_on(system_lookup("healthy.example", 1s)).ok) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    });
    ASSERT_TRUE(listening);
    const auto checked = check_all(network, {"healthy.example", "private.example", "missing.example"});
    EXPECT_EQ(checked.at("healthy.example").verdict, SiteVerdict::ok);
    EXPECT_EQ(checked.at("private.example").verdict, SiteVerdict::dns_poisoned);
    EXPECT_TRUE(checked.at("private.example").works_with_other_dns);
    EXPECT_EQ(checked.at("missing.example").verdict, SiteVerdict::not_found);
}

// With a proxy in the environment the fetch and DNS over HTTPS go through it, as a browser's would;
// the TCP and TLS steps still go straight to the chosen address.
TEST_F(SiteCheckLabTest, TheFetchAndDnsOverHttpsUseTheEnvironmentsProxy)
{
    lab::LabNetwork network(censored_topology());
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", zone());
    start_servers(network, true);
    auto& proxy = network.start_server<lab::LabProxyServer>("router", "192.168.1.1", 3128, lab::ProxyProtocol::http_connect,
        lab::ProxyBehaviour{.relay = true, .names = {{"cloudflare-dns.com", "1.1.1.1"}, {"healthy.example", "203.0.113.10"}}});
    ::setenv("https_proxy", "http://192.168.1.1:3128", 1);
    const auto reports = check_all(network, {"healthy.example"});
    ::unsetenv("https_proxy");

    const auto& healthy = reports.at("healthy.example");
    EXPECT_EQ(healthy.verdict, SiteVerdict::ok) << json::pretty(json::Json(healthy));
    EXPECT_TRUE(healthy.doh.ok);
    ASSERT_TRUE(healthy.http);
    EXPECT_TRUE(healthy.http->ok);
    EXPECT_EQ(healthy.http->status, 200);
    // DNS over HTTPS first (the next endpoint too when the first ran out of time on a busy
    // machine), then the fetch.
    const auto targets = proxy.targets();
    ASSERT_GE(targets.size(), 2U);
    EXPECT_EQ(targets.front(), "cloudflare-dns.com:443");
    EXPECT_EQ(targets.back(), "healthy.example:443");
}

TEST_F(SiteCheckLabTest, ConnectivityScopes)
{
    lab::LabNetwork network(censored_topology());
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", zone());
    start_servers(network, true);
    struct Case {
        const char* name;
        std::optional<Controls> controls;
        ReachScope scope;
        bool custom;
    };
    const Case cases[] = {
        {"full", Controls{{"healthy.example"}, {"botcheck.example", "status451.example"}}, ReachScope::full, true},
        {"domestic only", Controls{{"https://Healthy.example/x"}, {"sni.example"}}, ReachScope::domestic_only, true},
        {"international only", Controls{{"sni.example"}, {"healthy.example"}}, ReachScope::international_only, true},
        {"one group empty", Controls{{"healthy.example", "not a host"}, {}}, ReachScope::full, true},
        {"offline", Controls{{"sni.example"}, {"untrusted.example"}}, ReachScope::offline, true},
        {"no dns", Controls{{"missing.example"}, {"gone.example.", "203.0.113.13"}}, ReachScope::no_dns, true},
        // A name the system resolver denies but DNS over HTTPS knows is reached through that address.
        {"reached past the resolver", Controls{{"missing.example"}, {"nxinject.example"}}, ReachScope::international_only, true},
        // The built-in lists: no name of them resolves here, and the literal 1.1.1.1 does not
        // count as a working system resolver.
        {"built-in", std::nullopt, ReachScope::no_dns, false},
        {"all invalid", Controls{{"#"}, {"single"}}, ReachScope::no_dns, false},
    };
    // Three assessments at a time: each keeps up to eight checks going, and all nine at once put
    // more lookups before the lab's resolver than a crowded machine answers within the program's
    // limits, so a site read as unresolved.
    constexpr std::size_t kAssessmentsAtOnce = 3;
    const auto assessments = network.run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 64});
        return test::run_in_groups(runtime, std::size(cases), kAssessmentsAtOnce,
            [&](std::size_t i) { return assess_connectivity("IR", {}, cases[i].controls); });
    });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(assessments[i].scope, cases[i].scope) << json::pretty(json::Json(assessments[i]));
        EXPECT_EQ(assessments[i].custom, cases[i].custom);
        EXPECT_EQ(assessments[i].country, "IR");
    }
    EXPECT_EQ(assessments[1].domestic.at(0).site, "healthy.example");
    EXPECT_EQ(assessments[1].domestic_reached, 1U);
    EXPECT_EQ(assessments[0].international_reached, 2U);
    ASSERT_EQ(assessments[7].domestic.size(), 5U);
    ASSERT_EQ(assessments[7].international.size(), 5U);
    EXPECT_EQ(assessments[7].international[1].site, "1.1.1.1");
    EXPECT_EQ(assessments[7].international_reached, 1U);
}

// However long the checks take, every control site is checked and reported: the scope is never
// worked out over part of a list.
TEST_F(SiteCheckLabTest, AnAssessmentChecksEverySiteHoweverLongItTakes)
{
    auto topology = censored_topology();
    topology.node("internet").nftables = lab::forward_drop_ruleset({"ip daddr 198.51.100.0/24"});
    lab::LabNetwork network(topology);
    // Nine addresses that swallow every connection: each check waits out the 6 s TCP limit.
    std::vector<std::string> silent;
    for (int i = 1; i <= 9; ++i) {
        silent.push_back("198.51.100." + std::to_string(i));
    }
    const auto assessment = network.run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 16});
        return runtime.block_on(assess_connectivity("", {}, Controls{silent, {}}));
    });
    ASSERT_EQ(assessment.domestic.size(), silent.size());
    for (std::size_t i = 0; i < silent.size(); ++i) {
        EXPECT_EQ(assessment.domestic[i].site, silent[i]);
        ASSERT_TRUE(assessment.domestic[i].tcp) << silent[i];
        EXPECT_EQ(assessment.domestic[i].tcp->error, "timeout") << silent[i];
    }
    EXPECT_EQ(assessment.domestic_reached, 0U);
    EXPECT_TRUE(assessment.international.empty());
    EXPECT_EQ(assessment.scope, ReachScope::no_dns);
}

TEST_F(SiteCheckLabTest, AnAssessmentStopsStartingChecksWhenAskedTo)
{
    lab::LabNetwork network(censored_topology());
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", zone());
    start_servers(network, true);
    std::vector<std::string> many;
    for (int i = 0; i < 250; ++i) {
        many.push_back("site" + std::to_string(i) + ".example");
    }
    const auto assessment = network.run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 64});
        auto stopped = std::make_shared<std::atomic<int>>(0);
        // The page goes away once a few checks have started.
        auto stop = [stopped] { return stopped->fetch_add(1) >= 6; };
        return runtime.block_on(assess_connectivity("", {}, Controls{many, {}}, stop));
    });
    EXPECT_LE(assessment.domestic.size(), 6U);
    EXPECT_TRUE(assessment.custom);
}

} // namespace
} // namespace vessa::censorship
