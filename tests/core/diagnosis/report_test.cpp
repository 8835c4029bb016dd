#include <gtest/gtest.h>

#include <algorithm>

#include "core/diagnosis/report.hpp"
#include "tests/core/diagnosis/measurement_fixtures.hpp"

namespace vessa::diagnosis {
namespace {

using test::direct_answer;
using test::healthy_measurement;

std::vector<std::string> values_of(const std::vector<RawLine>& lines, std::string_view key)
{
    std::vector<std::string> values;
    for (const auto& line : lines) {
        if (line.key == key) {
            values.push_back(line.value);
        }
    }
    return values;
}

TEST(DiagnosisReport, WithoutAConnection)
{
    Measurement m;
    m.link = LinkKind::none;
    m.checks.push_back({CheckId::link, CheckStatus::done, std::nullopt});
    for (std::size_t i = 1; i < kCheckCount; ++i) {
        m.checks.push_back({static_cast<CheckId>(i), CheckStatus::unavailable,
            i == 1 ? CheckReason::no_router : CheckReason::no_internet});
    }
    const auto evaluation = evaluate_findings(m, settings::Thresholds{}, settings::ScoreMode::standard);
    const auto report = diagnosis_report(m, evaluation, 1234);
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"generatedAtMs", "verdict", "findings", "checks", "network", "router",
                        "internet", "target", "dns", "path", "speed", "proxy", "raw"}));
    for (const char* key : {"router", "internet", "target", "dns", "speed", "proxy"}) {
        EXPECT_TRUE(report[key].is_null()) << key;
    }
    EXPECT_EQ(report["path"], json::Json::array());
    EXPECT_EQ(report["checks"].size(), 10u);
    EXPECT_EQ(json::compact(report["checks"][1]), R"({"id":"router","status":"unavailable","reason":"no_router"})");
    EXPECT_EQ(json::compact(report["network"]),
        R"({"link":"none","name":"","localIp":null,"gatewayIp":null,"publicIp":null,"country":null,"isp":null,"pingMode":"icmp","vpnActive":null,"wifi":null,"cellular":null,"linkSpeedMbps":null,"dnsServers":[]})");
    EXPECT_EQ(json::compact(report["raw"][0]), R"({"key":"interface","value":"None "})");
    EXPECT_EQ(report["verdict"]["what"]["kind"], "no_network");
}

TEST(DiagnosisReport, EvidenceLines)
{
    auto m = healthy_measurement();
    m.router_method = "bound";
    m.public_info = NetworkGeoInfo{.ip = "203.0.113.5", .isp = "", .country = "NL"};
    m.platform.wifi = WifiInfo{.signal_dbm = -60};
    m.platform.private_dns = "";
    m.platform.vpn_adapters = {"wg0"};
    m.platform.vpn_active = true;
    m.tcp_answered_locally = true;
    m.login = LoginProbe{.kind = LoginProbe::Kind::portal, .host = "wifi.\"hotel\""};
    m.path.push_back({4, std::nullopt, std::nullopt, false, PathSegment::unknown});
    m.mtu = MtuResult{.reason = CheckReason::no_internet};
    m.aaaa_resolves = true;
    m.ipv4_connect_ms = 20;
    m.dns->nxdomain_rewritten_to = "198.51.100.9";
    m.dns->os_lookups[2] = {"c.example", std::nullopt, true, false};
    m.speed_error = VessaError::not_supported();
    const auto lines = evidence_lines(m);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], (RawLine{"interface", "Wired eth0"}));
    EXPECT_EQ(lines[1].key, "internet_method");
    EXPECT_EQ(values_of(lines, "router_method"), (std::vector<std::string>{"bound"}));
    EXPECT_EQ(values_of(lines, "gateway_ip"), (std::vector<std::string>{"192.168.1.1"}));
    EXPECT_EQ(values_of(lines, "public_ip"), (std::vector<std::string>{"203.0.113.5 NL"}));
    EXPECT_EQ(values_of(lines, "wifi"), (std::vector<std::string>{"signal -60 dBm / 80%, link - Mbps, - MHz"}));
    EXPECT_EQ(values_of(lines, "vpn"), (std::vector<std::string>{"true wg0"}));
    EXPECT_EQ(values_of(lines, "router"),
        (std::vector<std::string>{"192.168.1.1 sent 30, received 30, loss 0.0%, avg 2.0 ms, min 2.0 ms, max 2.0 ms, jitter 1.0 ms (icmp)"}));
    EXPECT_EQ(values_of(lines, "tcp_443"), (std::vector<std::string>{"1.1.1.1 Connected 20 ms (local, VPN app)"}));
    EXPECT_EQ(values_of(lines, "login_page"), (std::vector<std::string>{R"(Portal { host: Some("wifi.\"hotel\"") })"}));
    EXPECT_EQ(values_of(lines, "clock_skew_s"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(values_of(lines, "dns_servers"), (std::vector<std::string>{"192.168.1.1"}));
    EXPECT_EQ(values_of(lines, "dns_os_lookup"),
        (std::vector<std::string>{"a.example 20 ms", "b.example 22 ms", "c.example failed (fake address)"}));
    EXPECT_EQ(values_of(lines, "dns_direct"),
        (std::vector<std::string>{"192.168.1.1 -> 104.16.132.229 Ok 20 ms", "1.1.1.1 -> 104.16.132.229 Ok 15 ms"}));
    EXPECT_EQ(values_of(lines, "dns_nxdomain_rewritten_to"), (std::vector<std::string>{"198.51.100.9"}));
    EXPECT_EQ(values_of(lines, "private_dns"), (std::vector<std::string>{"off"}));
    EXPECT_EQ(values_of(lines, "ipv6"), (std::vector<std::string>{"Works { ms: 25 } (AAAA resolves: Some(true), IPv4 connect: 20 ms)"}));
    EXPECT_EQ(values_of(lines, "mtu"), (std::vector<std::string>{"Unavailable(NoInternet)"}));
    EXPECT_EQ(values_of(lines, "hop").back(), "4 * - Unknown");
    EXPECT_EQ(values_of(lines, "reach"), (std::vector<std::string>{"Full: domestic 3/3, international 3/3, untrusted certificates 0"}));
    EXPECT_EQ(values_of(lines, "speed"), (std::vector<std::string>{"down 95.0 Mbps, up 20.0 Mbps, idle 20.0 ms loaded 30.0 ms"}));
    EXPECT_EQ(values_of(lines, "speed_error").size(), 1u);

    const auto report = diagnosis_report(m, evaluate_findings(m, settings::Thresholds{}, settings::ScoreMode::standard), 1);
    EXPECT_TRUE(report["network"]["isp"].is_null());
    EXPECT_EQ(report["network"]["country"], "NL");
    EXPECT_EQ(report["path"][3]["ip"], nullptr);
    EXPECT_EQ(report["path"][3]["reached"], false);
    EXPECT_EQ(json::compact(report["dns"]), R"({"systemMs":20.0,"publicMs":15.0,"namesOk":2,"namesTotal":3})");
}

// The report's DNS time is the one the finding judged: a lookup the lossy line delayed is left out
// of both, and the sites' lookups are listed beside the dns check's.
TEST(DiagnosisReport, DnsTimeIsTheOneTheFindingJudged)
{
    auto m = healthy_measurement();
    using resolvers::DnsServerKind;
    using resolverlookup::AnswerKind;
    m.internet = test::series("1.1.1.1", 20, 18, 20.0, 2.0);
    m.dns->direct = {direct_answer("192.168.1.1", DnsServerKind::system, AnswerKind::ok, 17),
        direct_answer("1.1.1.1", DnsServerKind::public_resolver, AnswerKind::ok, 34),
        direct_answer("192.168.1.1", DnsServerKind::system, AnswerKind::ok, 28),
        direct_answer("1.1.1.1", DnsServerKind::public_resolver, AnswerKind::timeout, 2950),
        direct_answer("192.168.1.1", DnsServerKind::system, AnswerKind::ok, 2004),
        direct_answer("1.1.1.1", DnsServerKind::public_resolver, AnswerKind::ok, 36)};
    m.site_lookups = {{"home.example", 31, false, false, false}, {"world.example", 5021, false, false, true}};
    const auto evaluation = evaluate_findings(m, settings::Thresholds{}, settings::ScoreMode::standard);
    const auto ok = std::ranges::find(evaluation.findings, FindingKindId::dns_ok, [](const Finding& f) { return f.what.id; });
    ASSERT_NE(ok, evaluation.findings.end());
    EXPECT_EQ(ok->what.data["system_ms"], 22.5);
    const auto report = diagnosis_report(m, evaluation, 1);
    EXPECT_EQ(json::compact(report["dns"]), R"({"systemMs":22.5,"publicMs":35.0,"namesOk":3,"namesTotal":3})");
    EXPECT_EQ(values_of(evidence_lines(m), "dns_os_lookup"),
        (std::vector<std::string>{
            "a.example 20 ms", "b.example 22 ms", "c.example 24 ms", "home.example 31 ms", "world.example 5021 ms (asked again)"}));
}

TEST(DiagnosisReport, ProxyRecord)
{
    auto m = healthy_measurement();
    m.proxy = ProxyReport{.config = ProxyConfig{.source = "environment",
                              .servers = {{"all", "10.0.0.2", 3128, ProxyKind::http}, {"socks", "10.0.0.3", 1080, ProxyKind::socks}}}};
    const auto report = diagnosis_report(m, evaluate_findings(m, settings::Thresholds{}, settings::ScoreMode::standard), 1);
    EXPECT_EQ(json::compact(report["proxy"]),
        R"({"config":{"source":"environment","servers":[{"scheme":"all","kind":"http","host":"10.0.0.2","port":3128},{"scheme":"socks","kind":"socks","host":"10.0.0.3","port":1080}],"bypass":[],"pacUrl":null,"autoDetect":false,"hasCredentials":false,"underVpn":false},"check":null,"pac":null,"exit":null,"localPorts":[]})");
    const auto lines = evidence_lines(m);
    EXPECT_EQ(values_of(lines, "proxy_server"),
        (std::vector<std::string>{"scheme=all kind=Http host=10.0.0.2 port=3128", "scheme=socks kind=Socks host=10.0.0.3 port=1080"}));
}

} // namespace
} // namespace vessa::diagnosis
