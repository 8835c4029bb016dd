// Measurements for the rule tests: a healthy wired home connection that each test bends into the
// fault it is about.
#pragma once

#include <optional>
#include <string>

#include "core/common/address.hpp"
#include "core/diagnosis/measurement.hpp"
#include "core/diagnosis/rules.hpp"

namespace vessa::diagnosis::test {

inline PingStats series(std::string address, std::uint32_t sent, std::uint32_t received, std::optional<double> avg,
    double jitter)
{
    PingStats stats;
    stats.address = std::move(address);
    stats.sent = sent;
    stats.received = received;
    stats.loss_pct = sent == 0 ? 0.0 : static_cast<double>(sent - received) / static_cast<double>(sent) * 100.0;
    if (received > 0) {
        stats.avg_ms = avg;
        stats.min_ms = avg;
        stats.max_ms = avg;
    }
    stats.jitter_ms = jitter;
    return stats;
}

inline resolverlookup::ServerAnswer direct_answer(std::string address, resolvers::DnsServerKind kind,
    resolverlookup::AnswerKind answer, std::uint32_t ms)
{
    resolverlookup::ServerAnswer out;
    out.server.name = address;
    out.server.address = *parse_ip(address);
    out.server.kind = kind;
    out.answer = answer;
    out.ms = ms;
    if (answer == resolverlookup::AnswerKind::ok) {
        out.addresses = {"104.16.132.229"};
    }
    return out;
}

inline Measurement healthy_measurement()
{
    Measurement m;
    m.platform.vpn_active = false;
    m.interface_name = "eth0";
    m.link = LinkKind::wired;
    m.connected = true;
    m.local_ip = "192.168.1.10";
    m.router_ip = parse_ip("192.168.1.1");
    m.router = series("192.168.1.1", 30, 30, 2.0, 1.0);
    m.internet = series("1.1.1.1", 20, 20, 20.0, 2.0);
    m.internet_2 = series("8.8.8.8", 10, 10, 22.0, 2.0);
    m.tcp_443 = {{"1.1.1.1", 20, ConnectOutcome::connected}};
    m.login = LoginProbe{.kind = LoginProbe::Kind::open};
    m.clock_skew_s = 1;
    DnsMeasure dns;
    dns.servers = {*parse_ip("192.168.1.1")};
    dns.os_lookups = {{"a.example", 20, false, false}, {"b.example", 22, false, false}, {"c.example", 24, false, false}};
    using resolvers::DnsServerKind;
    using resolverlookup::AnswerKind;
    dns.direct = {direct_answer("192.168.1.1", DnsServerKind::system, AnswerKind::ok, 20),
        direct_answer("1.1.1.1", DnsServerKind::public_resolver, AnswerKind::ok, 15)};
    m.dns = dns;
    m.ipv6 = Ipv6State{.kind = Ipv6State::Kind::works, .ms = 25};
    m.mtu = MtuResult{.bytes = 1500};
    m.path = {{1, "192.168.1.1", 1.0, false, PathSegment::home}, {2, "10.20.0.1", 8.0, false, PathSegment::provider},
        {3, "1.1.1.1", 20.0, true, PathSegment::beyond}};
    m.path_reached = true;
    m.reach = ReachSummary{.scope = ReachScope::full, .domestic_reached = 3, .domestic_total = 3,
        .international_reached = 3, .international_total = 3};
    m.speed = SpeedMeasure{.idle_ms = 20.0, .loaded = series("1.1.1.1", 10, 10, 30.0, 3.0), .download_mbps = 95.0,
        .upload_mbps = 20.0};
    return m;
}

inline settings::Thresholds standard_thresholds()
{
    return settings::Thresholds{};
}

inline Evaluation evaluate(const Measurement& m, settings::ScoreMode mode = settings::ScoreMode::standard)
{
    return evaluate_findings(m, standard_thresholds(), mode);
}

inline const Finding* find_kind(const Evaluation& evaluation, FindingKindId kind)
{
    for (const auto& finding : evaluation.findings) {
        if (finding.what.id == kind) {
            return &finding;
        }
    }
    return nullptr;
}

inline std::size_t count_kind(const Evaluation& evaluation, FindingKindId kind)
{
    std::size_t count = 0;
    for (const auto& finding : evaluation.findings) {
        count += finding.what.id == kind ? 1 : 0;
    }
    return count;
}

} // namespace vessa::diagnosis::test
