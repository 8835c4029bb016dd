#include "tests/lab/diagnosis_lab.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include <boost/asio/this_coro.hpp>
#include <utility>

#include "core/diagnosis/measure_connection.hpp"
#include "core/diagnosis/progress_events.hpp"
#include "core/diagnosis/report.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/ping/icmp_client.hpp"
#include "tests/lab/lab_error.hpp"
#include "tests/lab/link_shaper.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_speed_server.hpp"
#include "tests/lab/servers/lab_proxy_server.hpp"
#include "tests/lab/servers/tcp_listener.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/in_groups.hpp"

namespace vessa::lab {

namespace diagnosis_lab_detail {

using namespace std::chrono_literals;
using K = diagnosis::FindingKindId;
using V = diagnosis::VerdictKindId;

// The names the checks look up, all served from the docs host.
const std::vector<std::string> kDiagnosisZone{
    "connectivitycheck.gstatic.com. 300 IN A 203.0.113.40",
    "cp.cloudflare.com. 300 IN A 203.0.113.40",
    "www.msftconnecttest.com. 300 IN A 203.0.113.40",
    "cloudflare.com. 300 IN A 203.0.113.50",
    "www.wikipedia.org. 300 IN A 203.0.113.51",
    "www.microsoft.com. 300 IN A 203.0.113.52",
    "www.cloudflare.com. 300 IN A 203.0.113.53",
    "www.cloudflare.com. 300 IN AAAA 2001:db8:d0c::53",
    "speed.cloudflare.com. 300 IN A 203.0.113.20",
    // Asked only to see that a resolver the lab started answers.
    "ready.example. 300 IN A 203.0.113.70",
    // The reach check's control sites: one at home, one abroad.
    "home.example. 300 IN A 203.0.113.60",
    "www.home.example. 300 IN A 203.0.113.60",
    "world.example. 300 IN A 198.51.100.60",
    "www.world.example. 300 IN A 198.51.100.60",
    "news.world.example. 300 IN A 198.51.100.60",
    "shop.world.example. 300 IN A 198.51.100.60",
};

// The control sites' names each of the two sites serves. Functions, not variables: the scenario
// table is built on first use, which may come while another file's statics start.
const std::vector<std::string>& home_site_names()
{
    static const std::vector<std::string> names{"home.example", "www.home.example"};
    return names;
}

const std::vector<std::string>& world_site_names()
{
    static const std::vector<std::string> names{"world.example", "www.world.example", "news.world.example", "shop.world.example"};
    return names;
}

// The control sites' names as the queries for them carry them.
std::set<std::string> site_query_names()
{
    std::set<std::string> names;
    for (const auto* list : {&home_site_names(), &world_site_names()}) {
        for (const auto& name : *list) {
            names.insert(name + ".");
        }
    }
    return names;
}

// The "fragmentation needed" and "packet too big" replies a router sends, dropped on their way out.
constexpr std::string_view drop_too_big_replies =
    "table inet vessa_lab {\n"
    "  chain output { type filter hook output priority 0; policy accept;\n"
    "    icmp type destination-unreachable icmp code frag-needed drop; icmpv6 type packet-too-big drop; }\n"
    "}\n";

// An HTTP date `offset` away from now.
std::string http_date(std::chrono::seconds offset)
{
    const std::time_t when = std::time(nullptr) + offset.count();
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// Sets an environment variable for one scope (the platform snapshot reads the proxy from it).
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name))
    {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        }
    }
    ~ScopedEnvironment() { ::unsetenv(name_.c_str()); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
};

void start_diagnosis_servers(LabNetwork& lab, const DiagnosisScenario& scenario)
{
    if (scenario.system_dns) {
        auto& resolver = lab.start_server<FakeDnsServer>("router", "192.168.1.1", kDiagnosisZone);
        resolver.set_missing_answer(scenario.nxdomain_answer);
        for (const auto& name : scenario.unanswered_names) {
            resolver.set_silent(name, true);
        }
        for (const auto& name : scenario.first_query_lost) {
            resolver.set_lose_first_query(name, true);
        }
        resolver.set_udp_loss(scenario.router_dns_loss, scenario.router_dns_loss_seed, scenario.router_dns_loss_names);
    }
    // The public resolvers name themselves as the real ones do, so the interception probe finds
    // them genuine.
    auto cloudflare_zone = kDiagnosisZone;
    cloudflare_zone.push_back("id.server. 0 CH TXT \"ams\"");
    auto quad9_zone = kDiagnosisZone;
    quad9_zone.push_back("id.server. 0 CH TXT \"res100.ams.rrdns.pch.net\"");
    lab.start_server<FakeDnsServer>("cloudflare", "1.1.1.1", cloudflare_zone);
    lab.start_server<FakeDnsServer>("google", "8.8.8.8", kDiagnosisZone);
    lab.start_server<FakeDnsServer>("quad9", "9.9.9.9", quad9_zone);
    lab.start_server<TcpListener>("cloudflare", "1.1.1.1", 443, false);
    // Each answer's Date is taken as it goes out, so that a lab kept for many diagnoses keeps the
    // clock it was given.
    lab.start_server<ScriptedHttpServer>("docs", "203.0.113.40", 80,
        ScriptedHttpServer::Responder([offset = scenario.clock_offset, login = scenario.login_reply](const std::string& head) {
            const std::string path = request_path(head);
            const bool check_204 = path == "/generate_204";
            if (!check_204 && path != "/connecttest.txt") {
                return http_reply(404, {});
            }
            if (login) {
                return *login;
            }
            return check_204 ? http_reply(204, {{"Date", http_date(offset)}})
                             : http_reply(200, {{"Date", http_date(offset)}}, "Microsoft Connect Test");
        }));
    // The control sites' chains are as large as real sites' (an RSA key and an intermediate), so
    // that their first TLS flight fills full-size packets as it does on the internet.
    for (const auto& [address, names] : {std::pair{"203.0.113.60", &home_site_names()}, {"198.51.100.60", &world_site_names()}}) {
        // Something on the way that opens every HTTPS connection shows its own certificate,
        // from an authority the client does not trust.
        const auto certificate = scenario.rogue_certificates
            ? CertificateOptions{.self_signed = true, .rsa = true}
            : CertificateOptions{.via_intermediate = true, .rsa = true};
        lab.start_server<ScriptedHttpServer>("docs", address, 443,
            std::map<std::string, ScriptedReply>{{"/", http_reply(200, {}, "<html>hello</html>")}},
            TlsServerOptions{lab.trust().issue(*names, certificate)});
    }
    if (scenario.speed) {
        lab.start_server<FakeSpeedServer>("docs", lab.trust().issue({"speed.cloudflare.com"}), "203.0.113.20");
    }
}

// One whole diagnosis from the client with an engine of its own, as `run_diagnostics` makes it.
boost::asio::awaitable<void> diagnose(const DiagnosisScenario& scenario, DiagnosisRun* result)
{
    const auto executor = co_await boost::asio::this_coro::executor;
    state::EngineStateInputs inputs;
    inputs.settings.speed_test_bytes = scenario.speed_bytes;
    inputs.settings.internet_check = settings::Controls{scenario.domestic_sites, scenario.international_sites};
    if (auto icmp = IcmpClient::create(executor, platform::IcmpFamily::v4)) {
        inputs.icmp_v4 = *icmp;
    }
    if (auto icmp = IcmpClient::create(executor, platform::IcmpFamily::v6)) {
        inputs.icmp_v6 = *icmp;
    }
    auto engine = state::make_engine_state(std::move(inputs));
    std::mutex mutex;
    const auto start = std::chrono::steady_clock::now();
    const auto record = [&](json::Json event) {
        std::lock_guard lock(mutex);
        result->events.push_back(std::move(event));
        result->event_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    diagnosis::DiagnosisProgress progress{
        .started = [&](diagnosis::CheckId id) { record(diagnosis::started_event(id)); },
        .finished = [&](const diagnosis::CheckOutcome& o) { record(diagnosis::finished_event(o)); },
    };
    // The lab's echoes are answered at once or dropped by the line; on a loaded machine the program
    // has read an answer more than the 900 ms it allows an echo late (one echo of twenty, and a clean
    // line read as unstable). Here an echo waits past any such stall: a dropped one still counts as
    // lost, only later.
    diagnosis::DiagnosisEndpoints endpoints;
    endpoints.echo_wait = std::chrono::seconds(3);
    result->measurement =
        co_await diagnosis::measure_connection(std::nullopt, engine, "wan", progress, scenario.speed, std::move(endpoints));
    result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result->evaluation =
        diagnosis::evaluate_findings(result->measurement, settings::Thresholds{}, settings::ScoreMode::standard);
    result->report = diagnosis::diagnosis_report(result->measurement, result->evaluation, now_unix_ms());
}

// dnsmasq as the router's resolver on 192.168.1.1, with `answers` saying where its answers come
// from; ready once the client resolves `ready_name` through it.
void start_router_dnsmasq(LabNetwork& lab, const std::string& answers, const std::string& ready_name)
{
    lab.start_process("router", {"dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                                    "--bind-interfaces", "--listen-address=192.168.1.1", "--port=53", "--user=root",
                                    "--group=root", answers});
    if (!test::eventually(
            [&] { return lab.run_program("client", {"getent", "ahostsv4", ready_name}).exit_code == 0; })) {
        throw LabError("dnsmasq on the router never answered");
    }
}

std::vector<DiagnosisScenario> make_scenarios()
{
    std::vector<DiagnosisScenario> all;
    all.push_back({.name = "healthy", .speed = true, .marker = K::reach_ok});
    all.push_back({.name = "link down", .flush_client_address = true, .verdict = V::no_network, .leading = K::no_interface});
    all.push_back({.name = "router down",
        .topology = [](Topology& t) {
            t.link("lan").impairment = Impairment{.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}};
        },
        .verdict = V::router_unreachable, .leading = K::router_unreachable});
    // The router's LAN port is switched off: the client's own cable stays live (the link passes
    // through the lab's wire), but nothing answers on the other side, not even ARP.
    all.push_back({.name = "router LAN interface down",
        .topology = [](Topology& t) { t.link("lan").impairment = Impairment{}; },
        .setup = [](LabNetwork& lab) { lab.run_program("router", {"ip", "link", "set", "lan0", "down"}); },
        .verdict = V::router_unreachable, .leading = K::router_unreachable});
    // The router's resolver answers over TCP only: its UDP port 53 drops every question, as a
    // resolver behind a broken filter or a tunnel that loses datagrams does. The system's lookups
    // (UDP without truncation) get no answer.
    all.push_back({.name = "router DNS only over TCP",
        .topology = [](Topology& t) {
            t.node("router").nftables = "table inet vessa_lab {\n"
                                        "  chain input { type filter hook input priority 0; policy accept;"
                                        " udp dport 53 drop; }\n"
                                        "}\n";
        },
        .verdict = V::dns_failing, .leading = K::dns_failing});
    // The router forwards, resolves and answers TCP, but drops the echoes sent to it.
    all.push_back({.name = "router answering only TCP",
        .topology = [](Topology& t) { t.node("router").nftables = std::string(drop_echo_requests); },
        .marker = K::router_no_ping});
    all.push_back({.name = "captive portal (302)",
        .login_reply = http_reply(302, {{"Location", "http://login.hotel.example/start"}}),
        .verdict = V::captive_portal, .leading = K::captive_portal});
    all.push_back({.name = "DNS dead", .system_dns = false, .verdict = V::dns_failing, .leading = K::dns_failing});
    // dnsmasq on the router answers every name, real or not, with one address: to the rules that is
    // rewritten NXDOMAIN. (Their dns_catch_all is another fault: DNS sent to an address that
    // routes nowhere answered by something on the way.)
    all.push_back({.name = "catch-all DNS", .system_dns = false,
        .setup = [](LabNetwork& lab) { start_router_dnsmasq(lab, "--address=/#/203.0.113.99", "anything.example"); },
        .verdict = V::dns_tampered, .leading = K::dns_nxdomain_rewritten});
    // The router's resolver answers names that do not exist with an advertising server's address.
    all.push_back({.name = "NXDOMAIN rewriting", .nxdomain_answer = "203.0.113.98", .verdict = V::dns_tampered,
        .leading = K::dns_nxdomain_rewritten});
    all.push_back({.name = "ICMP filtered beyond the router",
        .topology = [](Topology& t) { t.node("modem").nftables = forward_drop_ruleset({"icmp type echo-request"}); },
        .marker = K::ping_filtered});
    all.push_back({.name = "path MTU 1400", .topology = [](Topology& t) { t.link("provider1").mtu = 1400; },
        .marker = K::mtu_reduced});
    // A fifth of the frames on the provider's line are lost each way; the home network is clean.
    all.push_back({.name = "lossy provider line",
        .topology = [](Topology& t) {
            t.link("line").impairment = Impairment{.a_to_b = {.loss = 0.2}, .b_to_a = {.loss = 0.2}, .seed = 23};
        },
        .verdict = V::provider_problem, .leading = K::internet_unstable});
    // 3 Mbit/s each way in front of a queue of 400 ms that a transfer fills. The senders use Reno,
    // whose window grows until the queue overflows, as loss-based senders do on real lines; a
    // host whose default is BBR would keep the queue short and hide the fault. The rate is one a
    // sanitizer build's sender still outruns on a crowded machine (it managed 5 Mbit/s there), so
    // the line, not the machine, holds the transfer back and the queue fills; and above 2 Mbit/s,
    // where a slow download would outrank the bufferbloat.
    all.push_back({.name = "bufferbloat",
        .topology = [](Topology& t) {
            t.node("docs").tcp_congestion_control = "reno";
            t.node("client").tcp_congestion_control = "reno";
        },
        .speed = true,
        .setup = [](LabNetwork& lab) {
            shape_egress(lab, "modem", "wan0", 3.0, 400ms);
            shape_egress(lab, "isp1", "lan0", 3.0, 400ms);
        },
        .verdict = V::bufferbloat, .leading = K::bufferbloat});
    // Everything abroad is dropped on the way; the country's own sites still answer.
    all.push_back({.name = "international links cut",
        .topology = [](Topology& t) { t.node("internet").nftables = forward_drop_ruleset({"ip daddr 198.51.100.0/24"}); },
        .verdict = V::international_cut, .leading = K::international_cut});
    // The router forwards nothing for the client; a proxy on the router reaches the internet.
    all.push_back({.name = "only a proxy gets out",
        .topology = [](Topology& t) {
            t.node("router").nftables = forward_drop_ruleset({"ip saddr 192.168.1.0/24", "ip6 saddr 2001:db8:1::/64"});
        },
        .setup = [](LabNetwork& lab) {
            ProxyBehaviour relay{.relay = true,
                .names = {{"connectivitycheck.gstatic.com", "1.1.1.1"}, {"www.msftconnecttest.com", "1.1.1.1"},
                    {"cp.cloudflare.com", "1.1.1.1"}}};
            lab.start_server<LabProxyServer>("router", "192.168.1.1", 3128, ProxyProtocol::http_connect, relay);
        },
        .https_proxy = "http://192.168.1.1:3128", .verdict = V::proxy_only, .leading = K::proxy_direct_blocked});
    // Pings and DNS pass, but the home router drops, or resets, every connection to port 443: the
    // web is out of use although the internet answers.
    all.push_back({.name = "HTTPS dropped at the router",
        .topology = [](Topology& t) { t.node("router").nftables = forward_drop_ruleset({"tcp dport 443"}); },
        .verdict = V::web_blocked, .leading = K::web_blocked});
    all.push_back({.name = "HTTPS reset at the router",
        .topology = [](Topology& t) {
            t.node("router").nftables = "table inet vessa_lab {\n"
                                        "  chain forward { type filter hook forward priority 0; policy accept;"
                                        " tcp dport 443 reject with tcp reset; }\n"
                                        "}\n";
        },
        .verdict = V::web_blocked, .leading = K::web_blocked});
    // The provider's link carries 1280 bytes, and both of its routers drop the "too big" replies
    // they send: small packets pass, full-size ones vanish, and TLS handshakes hang.
    all.push_back({.name = "path MTU black hole",
        .topology = [](Topology& t) {
            t.link("provider1").mtu = 1280;
            for (const char* node : {"isp1", "isp2"}) {
                t.node(node).nftables = std::string(drop_too_big_replies);
            }
        },
        .verdict = V::mtu_black_hole, .leading = K::mtu_black_hole});
    // The same black hole on a line that also loses about one packet in twenty: small echoes
    // still answer and the large sizes stay silent, so the black hole is named, not the loss.
    all.push_back({.name = "path MTU black hole on a lossy line",
        .topology = [](Topology& t) {
            t.link("provider1").mtu = 1280;
            for (const char* node : {"isp1", "isp2"}) {
                t.node(node).nftables = std::string(drop_too_big_replies);
            }
            t.link("line").impairment = Impairment{.a_to_b = {.loss = 0.025}, .b_to_a = {.loss = 0.025}, .seed = 41};
        },
        .verdict = V::mtu_black_hole, .leading = K::mtu_black_hole});
    // The same black hole on the same lossy line, and one of the three test names never answered
    // by the router's resolver: a name that fails does not explain why the sites that resolved
    // never opened.
    all.push_back({.name = "path MTU black hole with a name unanswered",
        .topology = [](Topology& t) {
            t.link("provider1").mtu = 1280;
            for (const char* node : {"isp1", "isp2"}) {
                t.node(node).nftables = std::string(drop_too_big_replies);
            }
            t.link("line").impairment = Impairment{.a_to_b = {.loss = 0.025}, .b_to_a = {.loss = 0.025}, .seed = 41};
        },
        .unanswered_names = {"www.wikipedia.org."},
        .verdict = V::mtu_black_hole, .leading = K::mtu_black_hole});
    // The same black hole on a line that loses about one packet in five: the line is unstable
    // at problem level, and the black hole is still why pages never load.
    all.push_back({.name = "path MTU black hole on a very lossy line",
        .topology = [](Topology& t) {
            t.link("provider1").mtu = 1280;
            for (const char* node : {"isp1", "isp2"}) {
                t.node(node).nftables = std::string(drop_too_big_replies);
            }
            t.link("line").impairment = Impairment{.a_to_b = {.loss = 0.1}, .b_to_a = {.loss = 0.1}, .seed = 43};
        },
        .verdict = V::mtu_black_hole});
    // The router's resolver loses the first query for each test name and answers every later
    // one, on a line that loses nothing: the names answer when asked again, after a wait that is
    // the resolver's.
    all.push_back({.name = "first DNS query of each name lost",
        .first_query_lost = {"cloudflare.com.", "www.wikipedia.org.", "www.microsoft.com."}, .verdict = V::dns_slow,
        .leading = K::dns_slow_vs_public});
    // The router's resolver loses three in ten of the UDP queries sent to it, at random, for every
    // name; the line and the public resolvers lose none. The reach check's sites are six names, as
    // many as a user's lists hold, so the diagnosis makes a dozen lookups through the resolver. Most
    // runs find DNS slow, or a name failing when both asks of one were lost; how often a run reads
    // all good is bounded over many runs.
    all.push_back({.name = "router resolver losing queries", .router_dns_loss = 0.3, .router_dns_loss_seed = 40,
        .domestic_sites = home_site_names(), .international_sites = world_site_names(), .verdict = V::dns_slow,
        .leading = K::dns_slow_vs_public});
    // The same resolver losing half the queries for the sites' names alone: the dns check's own
    // names answer at once, and the sites' lookups are the only ones asked again.
    all.push_back({.name = "router resolver losing the sites' queries", .router_dns_loss = 0.5,
        .router_dns_loss_seed = 40,
        .router_dns_loss_names = site_query_names(),
        .domestic_sites = home_site_names(), .international_sites = world_site_names(), .verdict = V::dns_slow,
        .leading = K::dns_slow_vs_public});
    // The line between the home network and the provider loses one frame in twenty each way, and
    // the router's resolver forwards every name across it to a public one, as most home routers
    // do: the echoes, the lookups straight to the public resolvers and the router's own queries
    // upstream wait on the same lost datagrams, and DNS is not to blame.
    all.push_back({.name = "lossy line, router resolver forwarding",
        .topology = [](Topology& t) {
            t.link("line").impairment = Impairment{.a_to_b = {.loss = 0.05}, .b_to_a = {.loss = 0.05}};
        },
        .system_dns = false,
        .setup = [](LabNetwork& lab) { start_router_dnsmasq(lab, "--server=1.1.1.1", "ready.example"); },
        .domestic_sites = home_site_names(), .international_sites = world_site_names(),
        .verdict = V::provider_problem, .leading = K::internet_unstable});
    // Every HTTPS site shows a certificate from an authority nobody trusts, as an intercepting
    // box does: connections open, the certificates are what fails.
    all.push_back({.name = "HTTPS intercepted by a rogue CA", .rogue_certificates = true,
        .verdict = V::tls_intercepted, .leading = K::tls_intercepted});
    // Everything beyond the provider's first router is dropped both ways: the home network and
    // that router answer, nothing further does.
    all.push_back({.name = "provider link cut",
        .topology = [](Topology& t) {
            t.link("provider1").impairment = Impairment{.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}};
        },
        .verdict = V::no_internet, .leading = K::no_internet});
    all.push_back({.name = "clock 2 hours off", .clock_offset = -2h, .verdict = V::clock_wrong, .leading = K::clock_skew});
    // The provider's line carries 5 Mbit/s each way with a short queue.
    all.push_back({.name = "slow 5 Mbit/s line", .speed = true,
        .setup = [](LabNetwork& lab) {
            shape_egress(lab, "modem", "wan0", 5.0);
            shape_egress(lab, "isp1", "lan0", 5.0);
        },
        .verdict = V::slow_speed, .leading = K::speed_slow_download});
    return all;
}

} // namespace diagnosis_lab_detail

const std::vector<DiagnosisScenario>& diagnosis_scenarios()
{
    static const std::vector<DiagnosisScenario> all = diagnosis_lab_detail::make_scenarios();
    return all;
}

const DiagnosisScenario& diagnosis_scenario(std::string_view name)
{
    const auto& all = diagnosis_scenarios();
    const auto found = std::ranges::find(all, name, &DiagnosisScenario::name);
    if (found == all.end()) {
        throw LabError("no diagnosis scenario named " + std::string(name));
    }
    return *found;
}

std::unique_ptr<LabNetwork> diagnosis_lab(const DiagnosisScenario& scenario)
{
    using namespace diagnosis_lab_detail;
    auto topology = home_topology();
    if (scenario.topology) {
        scenario.topology(topology);
    }
    auto lab = std::make_unique<LabNetwork>(topology);
    start_diagnosis_servers(*lab, scenario);
    if (scenario.flush_client_address) {
        lab->run_program("client", {"ip", "-4", "addr", "flush", "dev", "eth0"});
    }
    if (scenario.setup) {
        scenario.setup(*lab);
    }
    return lab;
}

DiagnosisRun run_diagnosis(const DiagnosisScenario& scenario)
{
    return run_diagnoses(scenario, 1, 1).front();
}

std::vector<DiagnosisRun> run_diagnoses(const DiagnosisScenario& scenario, std::uint32_t runs, std::uint32_t at_once)
{
    using namespace diagnosis_lab_detail;
    const auto lab = diagnosis_lab(scenario);
    const ScopedEnvironment proxy("https_proxy", scenario.https_proxy);
    return lab->run_in_with_mounts("client", [&] {
        // The program's own pool for each diagnosis, so that those at once never wait on each
        // other's lookups.
        Runtime runtime({.io_threads = 2, .blocking_threads = 64 * std::max<std::size_t>(at_once, 1)});
        std::vector<DiagnosisRun> results(runs);
        test::run_in_groups(runtime, runs, at_once, [&](std::size_t i) { return diagnose(scenario, &results[i]); });
        return results;
    });
}

diagnosis::Evaluation judged_without_load_variance(const diagnosis::Measurement& measurement,
    const diagnosis::Evaluation& evaluation)
{
    using K = diagnosis::FindingKindId;
    diagnosis::Measurement steadied = measurement;
    bool changed = false;
    for (const auto& finding : evaluation.findings) {
        auto& series = finding.what.id == K::router_unstable ? steadied.router : steadied.internet;
        const bool unstable = finding.what.id == K::router_unstable || finding.what.id == K::internet_unstable;
        if (!unstable || !series || finding.severity != diagnosis::Severity::warning || series->received != series->sent) {
            continue;
        }
        std::printf("steadied %s: %s\n", std::string(kind_text(finding.what.id)).c_str(), finding.what.data.dump().c_str());
        series->jitter_ms = 0.0;
        series->avg_ms = series->min_ms;
        changed = true;
    }
    return changed ? diagnosis::evaluate_findings(steadied, settings::Thresholds{}, settings::ScoreMode::standard)
                   : evaluation;
}

std::string diagnosis_times(std::string_view name, const DiagnosisRun& run)
{
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", run.seconds);
    std::string line = std::string(name) + ": " + number + " s (";
    for (std::size_t i = 0; i + 1 < run.events.size(); i += 2) {
        std::snprintf(number, sizeof number, "%.2f", run.event_seconds[i + 1] - run.event_seconds[i]);
        line += (i ? ", " : "") + run.events[i]["check"].get<std::string>() + " " + number;
    }
    return line + ")";
}

} // namespace vessa::lab
