// The whole diagnosis from the lab's client against faults the lab sets up, each with the verdict
// and leading finding a user should get: the ten checks with their progress events, the rules and
// the report.
#include "core/diagnosis/measure_connection.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include "core/diagnosis/progress_events.hpp"
#include "core/diagnosis/report.hpp"
#include "core/diagnosis/rules.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "platform/icmp/icmp_client.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/link_shaper.hpp"
#include "tests/lab/servers/lab_proxy_server.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_speed_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/lab/servers/tcp_listener.hpp"
#include "tests/support/eventually.hpp"

namespace vessa::diagnosis {
namespace {

using namespace std::chrono_literals;
using K = FindingKindId;
using V = VerdictKindId;

const std::vector<std::string> kZone{
    "connectivitycheck.gstatic.com. 300 IN A 203.0.113.40",
    "cp.cloudflare.com. 300 IN A 203.0.113.40",
    "www.msftconnecttest.com. 300 IN A 203.0.113.40",
    "cloudflare.com. 300 IN A 203.0.113.50",
    "www.wikipedia.org. 300 IN A 203.0.113.51",
    "www.microsoft.com. 300 IN A 203.0.113.52",
    "www.cloudflare.com. 300 IN A 203.0.113.53",
    "www.cloudflare.com. 300 IN AAAA 2001:db8:d0c::53",
    "speed.cloudflare.com. 300 IN A 203.0.113.20",
    // The reach check's control sites: one at home, one abroad.
    "home.example. 300 IN A 203.0.113.60",
    "world.example. 300 IN A 198.51.100.60",
};

// A node ruleset that drops the forwarded packets `match` selects ("ip daddr 192.0.2.0/24").
std::string forward_drop(const std::string& match)
{
    return "table inet vessa_lab {\n"
           "  chain forward { type filter hook forward priority 0; policy accept;\n"
           "    " + match + " drop; }\n"
           "}\n";
}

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

struct Scenario {
    std::chrono::seconds clock_offset{0};
    std::optional<lab::ScriptedReply> login_reply; // what every check address answers
    bool system_dns = true;                        // the router's resolver answers
    bool speed = false;
    bool flush_client_address = false;
    std::function<void(lab::LabNetwork&)> setup;   // more servers or shaping, once the lab runs
    std::optional<std::string> https_proxy;        // the environment's proxy during the run
    std::string nxdomain_answer;                   // the router's resolver's answer to missing names
    std::uint64_t speed_bytes = 2'000'000;
};

struct Diagnosis {
    Measurement measurement;
    Evaluation evaluation;
    std::vector<json::Json> events;
    std::vector<double> event_seconds; // since the run began, per event
    json::Json report;
    double seconds = 0;
};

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

class DiagnosisLabTest : public lab::LabTest {
protected:
    Diagnosis run(lab::Topology topology, const Scenario& scenario)
    {
        lab::LabNetwork lab(topology);
        if (scenario.system_dns) {
            auto& resolver = lab.start_server<lab::FakeDnsServer>("router", "192.168.1.1", kZone);
            resolver.set_missing_answer(scenario.nxdomain_answer);
        }
        // The public resolvers name themselves as the real ones do, so the interception probe finds
        // them genuine.
        auto cloudflare_zone = kZone;
        cloudflare_zone.push_back("id.server. 0 CH TXT \"ams\"");
        auto quad9_zone = kZone;
        quad9_zone.push_back("id.server. 0 CH TXT \"res100.ams.rrdns.pch.net\"");
        lab.start_server<lab::FakeDnsServer>("cloudflare", "1.1.1.1", cloudflare_zone);
        lab.start_server<lab::FakeDnsServer>("google", "8.8.8.8", kZone);
        lab.start_server<lab::FakeDnsServer>("quad9", "9.9.9.9", quad9_zone);
        lab.start_server<lab::TcpListener>("cloudflare", "1.1.1.1", 443, false);
        const std::string date = http_date(scenario.clock_offset);
        lab.start_server<lab::ScriptedHttpServer>("docs", "203.0.113.40", 80,
            std::map<std::string, lab::ScriptedReply>{
                {"/generate_204", scenario.login_reply.value_or(lab::http_reply(204, {{"Date", date}}))},
                {"/connecttest.txt",
                    scenario.login_reply.value_or(lab::http_reply(200, {{"Date", date}}, "Microsoft Connect Test"))}});
        for (const auto& [address, name] : {std::pair{"203.0.113.60", "home.example"}, {"198.51.100.60", "world.example"}}) {
            lab.start_server<lab::ScriptedHttpServer>("docs", address, 443,
                std::map<std::string, lab::ScriptedReply>{{"/", lab::http_reply(200, {}, "<html>hello</html>")}},
                lab::TlsServerOptions{lab.trust().issue({name})});
        }
        if (scenario.speed) {
            lab.start_server<lab::FakeSpeedServer>("docs", lab.trust().issue({"speed.cloudflare.com"}), "203.0.113.20");
        }
        if (scenario.flush_client_address) {
            lab.run_program("client", {"ip", "-4", "addr", "flush", "dev", "eth0"});
        }
        if (scenario.setup) {
            scenario.setup(lab);
        }
        const ScopedEnvironment proxy("https_proxy", scenario.https_proxy);
        return lab.run_in_with_mounts("client", [&] {
            Runtime runtime({.io_threads = 2, .blocking_threads = 16});
            state::EngineStateInputs inputs;
            inputs.settings.speed_test_bytes = scenario.speed_bytes;
            inputs.settings.internet_check = settings::Controls{{"home.example"}, {"world.example"}};
            if (auto icmp = platform::IcmpClient::create(runtime.executor(), platform::IcmpFamily::v4)) {
                inputs.icmp_v4 = *icmp;
            }
            if (auto icmp = platform::IcmpClient::create(runtime.executor(), platform::IcmpFamily::v6)) {
                inputs.icmp_v6 = *icmp;
            }
            auto engine = state::make_engine_state(std::move(inputs));
            Diagnosis result;
            std::mutex mutex;
            const auto start = std::chrono::steady_clock::now();
            const auto record = [&](json::Json event) {
                std::lock_guard lock(mutex);
                result.events.push_back(std::move(event));
                result.event_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            };
            DiagnosisProgress progress{
                .started = [&](CheckId id) { record(started_event(id)); },
                .finished = [&](const CheckOutcome& o) { record(finished_event(o)); },
            };
            result.measurement = runtime.block_on(measure_connection(std::nullopt, engine, "wan", progress, scenario.speed));
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            result.evaluation = evaluate_findings(result.measurement, settings::Thresholds{}, settings::ScoreMode::standard);
            result.report = diagnosis_report(result.measurement, result.evaluation, now_unix_ms());
            return result;
        });
    }

    // A healthy lab network: all good, except that DNS lookups of a sanitizer build on a loaded
    // machine may pass the rules' 300 ms limit. Nothing is ever a problem.
    static void expect_healthy(const Diagnosis& d)
    {
        EXPECT_TRUE(d.evaluation.verdict.kind == V::all_good || d.evaluation.verdict.kind == V::dns_slow)
            << json::pretty(d.report);
        for (const auto& finding : d.evaluation.findings) {
            EXPECT_NE(finding.severity, Severity::problem) << kind_text(finding.what.id);
        }
    }

    static void expect_verdict(const Diagnosis& d, V verdict, std::optional<K> leading)
    {
        EXPECT_EQ(verdict_kind_text(d.evaluation.verdict.kind), verdict_kind_text(verdict)) << json::pretty(d.report);
        if (leading) {
            ASSERT_FALSE(d.evaluation.findings.empty());
            EXPECT_EQ(kind_text(d.evaluation.findings.front().what.id), kind_text(*leading)) << json::pretty(d.report);
        }
    }

    // Every check sends "started" then "finished", in check order.
    static void expect_events_in_order(const Diagnosis& d, std::size_t checks)
    {
        ASSERT_EQ(d.events.size(), 2 * checks);
        for (std::size_t i = 0; i < checks; ++i) {
            const auto id = check_id_text(static_cast<CheckId>(i));
            EXPECT_EQ(d.events[2 * i], started_event(static_cast<CheckId>(i))) << i;
            EXPECT_EQ(d.events[2 * i + 1]["outcome"]["id"], id) << i;
            EXPECT_EQ(d.events[2 * i + 1]["outcome"], json::Json(d.measurement.checks[i])) << i;
        }
    }

    // The run's time and each check's share, for the scenario table.
    static void print_times(const char* scenario, const Diagnosis& d)
    {
        std::string line = std::string(scenario) + ": " + std::to_string(d.seconds).substr(0, 5) + " s (";
        for (std::size_t i = 0; i + 1 < d.events.size(); i += 2) {
            const double took = d.event_seconds[i + 1] - d.event_seconds[i];
            line += (i ? ", " : "") + d.events[i]["check"].get<std::string>() + " " + std::to_string(took).substr(0, 4);
        }
        std::printf("%s)\n", line.c_str());
    }

    static std::size_t count_kind(const Diagnosis& d, K kind)
    {
        return static_cast<std::size_t>(
            std::ranges::count_if(d.evaluation.findings, [kind](const Finding& f) { return f.what.id == kind; }));
    }
};

TEST_F(DiagnosisLabTest, HealthyNetworkIsAllGoodWithTwentyEvents)
{
    const auto d = run(lab::home_topology(), Scenario{.speed = true});
    expect_healthy(d);
    expect_events_in_order(d, 10);
    const auto& m = d.measurement;
    EXPECT_EQ(m.link, LinkKind::wired);
    EXPECT_EQ(m.local_ip, "192.168.1.100");
    ASSERT_TRUE(m.router);
    EXPECT_EQ(m.router->received, 30u);
    ASSERT_TRUE(m.internet);
    EXPECT_GT(m.internet->received, 0u);
    EXPECT_EQ(m.login, (LoginProbe{.kind = LoginProbe::Kind::open}));
    // The scripted Date was written when the lab started: the skew is at most the run's length.
    ASSERT_TRUE(m.clock_skew_s);
    EXPECT_GE(*m.clock_skew_s, -2);
    EXPECT_LE(*m.clock_skew_s, d.seconds + 2);
    ASSERT_TRUE(m.dns);
    EXPECT_TRUE(std::ranges::all_of(m.dns->os_lookups, [](const OsLookup& l) { return l.ms.has_value(); }));
    EXPECT_EQ(m.mtu, (MtuResult{.bytes = 1500}));
    EXPECT_TRUE(m.path_reached);
    ASSERT_FALSE(m.path.empty());
    EXPECT_EQ(m.path.front().segment, PathSegment::home);
    ASSERT_TRUE(m.speed) << (m.speed_error ? m.speed_error->to_text() : "");
    EXPECT_GT(m.speed->download_mbps, 0.0);
    EXPECT_EQ(d.report["checks"].size(), 10u);
    // Both control sites answer: the whole reach, and no certificate trouble.
    ASSERT_TRUE(m.reach);
    EXPECT_EQ(m.reach, (ReachSummary{.scope = ReachScope::full, .domestic_reached = 1, .domestic_total = 1,
                           .international_reached = 1, .international_total = 1, .international_failed = 0}));
    EXPECT_EQ(m.untrusted_certs, 0u);
    EXPECT_EQ(count_kind(d, K::reach_ok), 1u);
    print_times("healthy", d);
}

TEST_F(DiagnosisLabTest, NoAddressOnTheLinkEndsAfterTheLinkCheck)
{
    const auto d = run(lab::home_topology(), Scenario{.flush_client_address = true});
    expect_verdict(d, V::no_network, K::no_interface);
    expect_events_in_order(d, 10);
    EXPECT_EQ(d.measurement.checks[1], (CheckOutcome{CheckId::router, CheckStatus::unavailable, CheckReason::no_router}));
    EXPECT_EQ(d.evaluation.findings.size(), 1u);
    print_times("link down", d);
}

TEST_F(DiagnosisLabTest, RouterDownBlamesTheRouter)
{
    auto topology = lab::home_topology();
    topology.link("lan").impairment = lab::Impairment{.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}};
    const auto d = run(topology, Scenario{});
    expect_verdict(d, V::router_unreachable, K::router_unreachable);
    EXPECT_EQ(d.measurement.checks[1].reason, CheckReason::no_ping);
    print_times("router down", d);
}

TEST_F(DiagnosisLabTest, CaptivePortalRedirect)
{
    const auto d = run(lab::home_topology(),
        Scenario{.login_reply = lab::http_reply(302, {{"Location", "http://login.hotel.example/start"}})});
    expect_verdict(d, V::captive_portal, K::captive_portal);
    EXPECT_EQ(d.evaluation.findings.front().what.data["host"], "login.hotel.example");
    print_times("captive portal", d);
}

TEST_F(DiagnosisLabTest, DeadSystemResolver)
{
    const auto d = run(lab::home_topology(), Scenario{.system_dns = false});
    expect_verdict(d, V::dns_failing, K::dns_failing);
    EXPECT_EQ(d.evaluation.findings.front().what.data["public_works"], true);
    print_times("DNS dead", d);
}

TEST_F(DiagnosisLabTest, ClockTwoHoursOff)
{
    const auto d = run(lab::home_topology(), Scenario{.clock_offset = -2h});
    // Slow DNS (lookups of a sanitizer build on a loaded machine) would rank above a wrong clock.
    EXPECT_TRUE(d.evaluation.verdict.kind == V::clock_wrong || d.evaluation.verdict.kind == V::dns_slow)
        << json::pretty(d.report);
    ASSERT_FALSE(d.evaluation.findings.empty());
    EXPECT_EQ(kind_text(d.evaluation.findings.front().what.id), "clock_skew");
    ASSERT_TRUE(d.measurement.clock_skew_s);
    EXPECT_GE(*d.measurement.clock_skew_s, 7200 - 2);
    EXPECT_LE(*d.measurement.clock_skew_s, 7200 + d.seconds + 2);
    print_times("clock 2 h off", d);
}

TEST_F(DiagnosisLabTest, PathMtuOf1400)
{
    auto topology = lab::home_topology();
    topology.link("provider1").mtu = 1400;
    const auto d = run(topology, Scenario{});
    EXPECT_EQ(d.measurement.mtu, (MtuResult{.bytes = 1400}));
    expect_healthy(d);
    EXPECT_EQ(count_kind(d, K::mtu_reduced), 1u);
    print_times("path MTU 1400", d);
}

TEST_F(DiagnosisLabTest, IcmpFilteredBeyondTheRouter)
{
    auto topology = lab::home_topology();
    topology.node("modem").nftables = forward_drop("icmp type echo-request");
    const auto d = run(topology, Scenario{});
    EXPECT_TRUE(d.measurement.ping_filtered);
    ASSERT_TRUE(d.measurement.internet);
    EXPECT_TRUE(d.measurement.internet->via_tcp);
    // Filtered echoes are no fault of the connection: never a false alarm, never "no internet".
    EXPECT_EQ(count_kind(d, K::no_internet), 0u);
    EXPECT_EQ(count_kind(d, K::ping_filtered), 1u);
    print_times("ICMP filtered", d);
}

TEST_F(DiagnosisLabTest, InternationalLinksCut)
{
    // Everything abroad is dropped on the way; the country's own sites still answer.
    auto topology = lab::home_topology();
    topology.node("internet").nftables = forward_drop("ip daddr 198.51.100.0/24");
    const auto d = run(topology, Scenario{});
    expect_verdict(d, V::international_cut, K::international_cut);
    ASSERT_TRUE(d.measurement.reach);
    EXPECT_EQ(d.measurement.reach->scope, ReachScope::domestic_only);
    EXPECT_EQ(d.measurement.reach->domestic_reached, 1u);
    EXPECT_EQ(d.measurement.reach->international_reached, 0u);
    print_times("international links cut", d);
}

TEST_F(DiagnosisLabTest, LossyProviderLineIsTheProvidersFault)
{
    // A fifth of the frames on the provider's line are lost each way; the home network is clean.
    auto topology = lab::home_topology();
    topology.link("line").impairment =
        lab::Impairment{.a_to_b = {.loss = 0.2}, .b_to_a = {.loss = 0.2}, .seed = 23};
    const auto d = run(topology, Scenario{});
    expect_verdict(d, V::provider_problem, K::internet_unstable);
    ASSERT_TRUE(d.measurement.router);
    EXPECT_EQ(d.measurement.router->received, d.measurement.router->sent);
    EXPECT_EQ(count_kind(d, K::router_unreachable) + count_kind(d, K::router_unstable), 0u);
    print_times("lossy provider line", d);
}

TEST_F(DiagnosisLabTest, RouterThatIgnoresPingsIsNotBlamed)
{
    // The router forwards, resolves and answers TCP, but drops the echoes sent to it.
    auto topology = lab::home_topology();
    topology.node("router").nftables = std::string(lab::drop_echo_requests);
    const auto d = run(topology, Scenario{});
    expect_healthy(d);
    ASSERT_TRUE(d.measurement.router);
    EXPECT_EQ(d.measurement.router->received, 0u);
    EXPECT_EQ(count_kind(d, K::router_no_ping), 1u);
    EXPECT_EQ(count_kind(d, K::router_unreachable), 0u);
    print_times("router answering only TCP", d);
}

TEST_F(DiagnosisLabTest, OnlyTheProxyGetsOut)
{
    // The router forwards nothing for the client; a proxy on the router reaches the internet.
    auto topology = lab::home_topology();
    topology.node("router").nftables = forward_drop("ip saddr 192.168.1.0/24 drop; ip6 saddr 2001:db8:1::/64");
    const auto d = run(topology, Scenario{.setup = [](lab::LabNetwork& lab) {
                                             lab::ProxyBehaviour relay{.relay = true,
                                                 .names = {{"connectivitycheck.gstatic.com", "1.1.1.1"},
                                                     {"www.msftconnecttest.com", "1.1.1.1"}, {"cp.cloudflare.com", "1.1.1.1"}}};
                                             lab.start_server<lab::LabProxyServer>("router", "192.168.1.1", 3128,
                                                 lab::ProxyProtocol::http_connect, relay);
                                         },
                                      .https_proxy = "http://192.168.1.1:3128"});
    expect_verdict(d, V::proxy_only, K::proxy_direct_blocked);
    ASSERT_TRUE(d.measurement.proxy);
    ASSERT_TRUE(d.measurement.proxy->check);
    EXPECT_EQ(d.measurement.proxy->check->outcome, ProxyCheckOutcome::proxy_ok);
    EXPECT_EQ(count_kind(d, K::no_internet), 0u);
    print_times("only a proxy gets out", d);
}

TEST_F(DiagnosisLabTest, CatchAllResolver)
{
    // dnsmasq on the router answers every name, real or not, with one address.
    const auto d = run(lab::home_topology(), Scenario{.system_dns = false, .setup = [](lab::LabNetwork& lab) {
        lab.start_process("router", {"dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                                        "--bind-interfaces", "--listen-address=192.168.1.1", "--port=53", "--user=root",
                                        "--group=root", "--address=/#/203.0.113.99"});
        ASSERT_TRUE(test::eventually(
            [&] { return lab.run_program("client", {"getent", "ahostsv4", "anything.example"}).exit_code == 0; }, 10s));
    }});
    EXPECT_EQ(verdict_kind_text(d.evaluation.verdict.kind), verdict_kind_text(V::dns_tampered)) << json::pretty(d.report);
    ASSERT_TRUE(d.measurement.dns);
    EXPECT_EQ(d.measurement.dns->nxdomain_rewritten_to, "203.0.113.99");
    print_times("catch-all DNS", d);
}

TEST_F(DiagnosisLabTest, RewrittenNxdomain)
{
    // The router's resolver answers names that do not exist with an advertising server's address.
    const auto d = run(lab::home_topology(), Scenario{.nxdomain_answer = "203.0.113.98"});
    expect_verdict(d, V::dns_tampered, K::dns_nxdomain_rewritten);
    ASSERT_TRUE(d.measurement.dns);
    EXPECT_EQ(d.measurement.dns->nxdomain_rewritten_to, "203.0.113.98");
    print_times("NXDOMAIN rewriting", d);
}

TEST_F(DiagnosisLabTest, SlowLine)
{
    // The provider's line carries 5 Mbit/s each way with a short queue.
    const auto d = run(lab::home_topology(), Scenario{.speed = true, .setup = [](lab::LabNetwork& lab) {
        lab::shape_egress(lab, "modem", "wan0", 5.0);
        lab::shape_egress(lab, "isp1", "lan0", 5.0);
    }});
    // Slow DNS (lookups of a sanitizer build on a loaded machine) would rank above a slow line.
    EXPECT_TRUE(d.evaluation.verdict.kind == V::slow_speed || d.evaluation.verdict.kind == V::dns_slow)
        << json::pretty(d.report);
    const auto urgent = std::ranges::find_if(d.evaluation.findings, [](const Finding& f) {
        return f.severity == Severity::problem || f.severity == Severity::warning;
    });
    ASSERT_NE(urgent, d.evaluation.findings.end());
    if (d.evaluation.verdict.kind == V::slow_speed) {
        EXPECT_EQ(kind_text(urgent->what.id), "speed_slow_download");
    }
    EXPECT_EQ(count_kind(d, K::speed_slow_download), 1u);
    EXPECT_EQ(count_kind(d, K::bufferbloat), 0u);
    ASSERT_TRUE(d.measurement.speed);
    EXPECT_LT(d.measurement.speed->download_mbps, 5.5);
    print_times("slow 5 Mbit/s line", d);
}

TEST_F(DiagnosisLabTest, BufferbloatOnAShapedLine)
{
    // 8 Mbit/s each way in front of a queue of most of a second that a transfer fills.
    const auto d = run(lab::home_topology(), Scenario{.speed = true, .setup = [](lab::LabNetwork& lab) {
        lab::shape_egress(lab, "modem", "wan0", 8.0, 800ms);
        lab::shape_egress(lab, "isp1", "lan0", 8.0, 800ms);
    }});
    // Slow DNS (lookups of a sanitizer build on a loaded machine) would rank above bufferbloat.
    EXPECT_TRUE(d.evaluation.verdict.kind == V::bufferbloat || d.evaluation.verdict.kind == V::dns_slow)
        << json::pretty(d.report);
    EXPECT_EQ(count_kind(d, K::bufferbloat), 1u) << json::pretty(d.report);
    ASSERT_TRUE(d.measurement.speed);
    ASSERT_TRUE(d.measurement.speed->loaded);
    ASSERT_TRUE(d.measurement.speed->idle_ms);
    EXPECT_GE(*d.measurement.speed->loaded->avg_ms - *d.measurement.speed->idle_ms, 60.0);
    print_times("bufferbloat", d);
}

} // namespace
} // namespace vessa::diagnosis
