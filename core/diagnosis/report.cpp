#include "core/diagnosis/report.hpp"

#include "core/common/address_text.hpp"
#include "core/common/ascii_text.hpp"

namespace vessa::diagnosis {

namespace report_text {

std::string boolean(bool value)
{
    return value ? "true" : "false";
}

std::string quoted_text(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

template <class T>
std::string optional_form(const std::optional<T>& value)
{
    if (!value) {
        return "None";
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return "Some(" + quoted_text(*value) + ")";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "Some(" + boolean(*value) + ")";
    } else {
        return "Some(" + std::to_string(*value) + ")";
    }
}

std::string list_form(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i ? ", " : "") + quoted_text(texts[i]);
    }
    return out + "]";
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i ? std::string(separator) : std::string()) + texts[i];
    }
    return out;
}

std::string number_or_dash(const std::optional<std::uint32_t>& value)
{
    return value ? std::to_string(*value) : "-";
}

std::string text_or_empty(const std::optional<std::string>& value)
{
    return value.value_or("");
}

std::string login_form(const LoginProbe& login)
{
    switch (login.kind) {
    case LoginProbe::Kind::open:
        return "Open";
    case LoginProbe::Kind::unreachable:
        return "Unreachable";
    case LoginProbe::Kind::portal:
        break;
    }
    return "Portal { host: " + optional_form(login.host) + " }";
}

std::string ipv6_form(const Ipv6State& state)
{
    switch (state.kind) {
    case Ipv6State::Kind::works:
        return "Works { ms: " + std::to_string(state.ms) + " }";
    case Ipv6State::Kind::no_route:
        return "NoRoute";
    case Ipv6State::Kind::broken:
        break;
    }
    return "Broken";
}

std::string vpn_checks_form(const VpnChecks& v, bool router_via_vpn)
{
    std::string egress = "None";
    if (v.egress) {
        egress = "Some(" + quoted_text(v.egress->ip + " AS" + optional_form(v.egress->asn) + " " + optional_form(v.egress->network)) + ")";
    }
    return "dns udp " + optional_form(v.dns_udp) + " tcp " + optional_form(v.dns_tcp) + ", public udp " + boolean(v.public_udp)
        + ", os dns " + boolean(v.os_dns) + ", egress " + egress + ", leak " + boolean(v.dns_leak) + ", exit AS"
        + optional_form(v.exit_asn) + " " + optional_form(v.exit_name) + ", fake ip " + boolean(v.fake_ip)
        + ", ipv6 outside " + boolean(v.ipv6_outside) + ", router via vpn " + boolean(router_via_vpn);
}

std::string vpn_interface_form(const VpnInterface& vpn)
{
    std::string out = text_or_empty(vpn.name) + " (" + text_or_empty(vpn.description) + ") " + text_or_empty(vpn.detail) + " "
        + list_form(vpn.addresses) + " dns " + list_form(vpn.dns) + " mtu " + optional_form(vpn.mtu) + " all-ipv4 "
        + optional_form(vpn.all_ipv4) + " bypassable " + optional_form(vpn.bypassable) + " over ";
    if (vpn.underlying) {
        out += vpn.underlying->kind_text + " " + text_or_empty(vpn.underlying->address) + " via "
            + text_or_empty(vpn.underlying->gateway);
    } else {
        out += "-";
    }
    return out;
}

} // namespace report_text

std::vector<RawLine> evidence_lines(const Measurement& m)
{
    using namespace report_text;
    std::vector<RawLine> lines;
    const auto add = [&](std::string key, std::string value) { lines.push_back({std::move(key), std::move(value)}); };
    const PlatformSnapshot& p = m.platform;

    add("interface", std::string(link_kind_name(m.link)) + " " + m.interface_name);
    if (m.tcp_answered_locally) {
        add("internet_method", "http round trips (the VPN app answers TCP handshakes on the device)");
    }
    if (m.router_method) {
        add("router_method", *m.router_method);
    }
    add("local_ip", m.local_ip.value_or("-"));
    add("gateway_ip", m.router_ip ? address_text(*m.router_ip) : "-");
    if (m.public_info) {
        add("public_ip", std::string(trim_ascii_space(m.public_info->ip + " " + m.public_info->country + " " + m.public_info->isp)));
    }
    if (p.wifi) {
        const auto percent = wifi_signal_percent(*p.wifi);
        add("wifi", "signal " + (p.wifi->signal_dbm ? std::to_string(*p.wifi->signal_dbm) : "-") + " dBm / "
                + number_or_dash(percent) + "%, link " + number_or_dash(p.wifi->link_speed_mbps) + " Mbps, "
                + number_or_dash(p.wifi->frequency_mhz) + " MHz");
    }
    if (p.vpn_active) {
        std::string value = boolean(*p.vpn_active) + " " + joined(p.vpn_adapters, ", ");
        if (p.vpn_scope) {
            value += " (scope " + *p.vpn_scope + ")";
        }
        add("vpn", std::string(trim_ascii_space(value)));
    }
    if (p.proxy_source) {
        add("proxy", *p.proxy_source);
    }
    if (m.proxy) {
        const ProxyReport& proxy = *m.proxy;
        if (proxy.config) {
            const ProxyConfig& c = *proxy.config;
            add("proxy_config", "source=" + c.source + " servers=" + std::to_string(c.servers.size()) + " bypass="
                    + std::to_string(c.bypass.size()) + " pac=" + boolean(c.pac_url.has_value()) + " auto_detect="
                    + boolean(c.auto_detect) + " credentials=" + boolean(c.has_credentials) + " under_vpn=" + boolean(c.under_vpn));
            for (const auto& server : c.servers) {
                add("proxy_server", "scheme=" + server.scheme + " kind=" + std::string(proxy_kind_name(server.kind)) + " host="
                        + server.host + " port=" + std::to_string(server.port));
            }
        }
        if (proxy.check) {
            const ProxyCheck& c = *proxy.check;
            const auto ms = [](const std::optional<std::uint32_t>& v) {
                return ms_text(v ? std::optional<double>(*v) : std::nullopt);
            };
            add("proxy_check", "host=" + c.host + " port=" + std::to_string(c.port) + " tcp " + ms(c.tcp_ms) + " round trip "
                    + std::string(proxy_check_outcome_text(c.outcome)) + " " + ms(c.round_trip_ms) + " via " + c.target);
        }
        if (proxy.exit) {
            add("proxy_exit", "ip=" + proxy.exit->ip + " country=" + proxy.exit->country + " network=" + proxy.exit->isp);
        }
        if (proxy.pac) {
            add("proxy_pac", "pac_host=" + proxy.pac->host + " fetched " + boolean(proxy.pac->fetched) + " "
                    + ms_text(proxy.pac->ms ? std::optional<double>(*proxy.pac->ms) : std::nullopt));
        }
        for (const auto port : proxy.local_ports) {
            add("proxy_local", "127.0.0.1:" + std::to_string(port) + " accepts connections");
        }
        if (proxy.integrity) {
            add("proxy_integrity", "http intact " + boolean(proxy.integrity->http_intact) + ", tls valid "
                    + boolean(proxy.integrity->tls_valid) + ", untrusted certificates " + std::to_string(proxy.integrity->untrusted)
                    + "; the exact proxy chosen per site is not known when a PAC script decides");
        }
    }
    if (m.router) {
        add("router", ping_line(*m.router));
    }
    if (m.internet) {
        add("internet", ping_line(*m.internet));
    }
    if (m.internet_2) {
        add("internet_2", ping_line(*m.internet_2));
    }
    for (const auto& probe : m.tcp_443) {
        add("tcp_443", probe.address + " " + std::string(connect_outcome_name(probe.outcome)) + " " + std::to_string(probe.ms)
                + " ms" + (m.tcp_answered_locally ? " (local, VPN app)" : ""));
    }
    if (m.target && m.target->stats) {
        add("target", m.target->label + " " + ping_line(*m.target->stats));
    }
    if (m.login) {
        add("login_page", login_form(*m.login));
    }
    if (m.clock_skew_s) {
        add("clock_skew_s", std::to_string(*m.clock_skew_s));
    }
    if (m.dns) {
        std::vector<std::string> servers;
        for (const auto& server : m.dns->servers) {
            servers.push_back(address_text(server));
        }
        add("dns_servers", joined(servers, ", "));
        for (const auto* lookups : {&m.dns->os_lookups, &m.site_lookups}) {
            for (const auto& lookup : *lookups) {
                add("dns_os_lookup", lookup.name + " " + (lookup.ms ? std::to_string(*lookup.ms) + " ms" : "failed")
                        + (lookup.asked_again ? " (asked again)" : "") + (lookup.bogon ? " (fake address)" : ""));
            }
        }
        constexpr std::string_view answer_names[] = {"Ok", "Fake", "NotFound", "Timeout", "Failed"};
        for (const auto& answer : m.dns->direct) {
            add("dns_direct", address_text(answer.server.address) + " -> "
                    + (answer.addresses.empty() ? std::string() : answer.addresses.front()) + " "
                    + std::string(answer_names[static_cast<std::size_t>(answer.answer)]) + " " + std::to_string(answer.ms) + " ms");
        }
        if (m.dns->nxdomain_rewritten_to) {
            add("dns_nxdomain_rewritten_to", *m.dns->nxdomain_rewritten_to);
        }
        if (m.dns->interception) {
            add("dns_intercepted", boolean(is_dns_intercepted(*m.dns->interception)) + " (unrouted answered: "
                    + boolean(m.dns->interception->unrouted_answered) + ")");
        }
    }
    if (p.private_dns) {
        add("private_dns", p.private_dns->empty() ? "off" : *p.private_dns);
    }
    if (m.ipv6) {
        add("ipv6", ipv6_form(*m.ipv6) + " (AAAA resolves: " + optional_form(m.aaaa_resolves) + ", IPv4 connect: "
                + number_or_dash(m.ipv4_connect_ms) + " ms)");
    }
    if (m.mtu) {
        add("mtu", m.mtu->bytes ? "Max { bytes: " + std::to_string(*m.mtu->bytes) + " }"
                                : "Unavailable(" + std::string(check_reason_name(m.mtu->reason)) + ")");
    }
    for (const auto& hop : m.path) {
        add("hop", std::to_string(hop.ttl) + " " + hop.ip.value_or("*") + " " + ms_text(hop.rtt_ms) + " "
                + std::string(path_segment_name(hop.segment)));
    }
    if (p.vpn_interface) {
        add("vpn", vpn_interface_form(*p.vpn_interface));
    }
    if (m.vpn_checks) {
        add("vpn_checks", vpn_checks_form(*m.vpn_checks, m.router_via_vpn));
    }
    if (m.reach) {
        const ReachSummary& r = *m.reach;
        add("reach", std::string(reach_scope_name(r.scope)) + ": domestic " + std::to_string(r.domestic_reached) + "/"
                + std::to_string(r.domestic_total) + ", international " + std::to_string(r.international_reached) + "/"
                + std::to_string(r.international_total) + ", untrusted certificates " + std::to_string(m.untrusted_certs));
    }
    if (m.speed) {
        const SpeedMeasure& s = *m.speed;
        add("speed", "down " + one_decimal(s.download_mbps) + " Mbps, up " + one_decimal(s.upload_mbps) + " Mbps, idle "
                + ms_text(s.idle_ms) + " loaded " + ms_text(s.loaded ? s.loaded->avg_ms : std::nullopt));
    }
    if (m.speed_error) {
        add("speed_error", m.speed_error->to_text());
    }
    return lines;
}

namespace report_json {

json::Json nullable_text(const std::optional<std::string>& text)
{
    return text && !text->empty() ? json::Json(*text) : json::Json(nullptr);
}

template <class T>
json::Json nullable(const std::optional<T>& value)
{
    return value ? json::Json(*value) : json::Json(nullptr);
}

json::Json network_summary(const Measurement& m)
{
    const PlatformSnapshot& p = m.platform;
    json::Json out = json::Json::object();
    out["link"] = link_kind_text(m.link);
    out["name"] = m.interface_name;
    out["localIp"] = nullable(m.local_ip);
    out["gatewayIp"] = m.router_ip ? json::Json(address_text(*m.router_ip)) : json::Json(nullptr);
    out["publicIp"] = m.public_info ? json::Json(m.public_info->ip) : json::Json(nullptr);
    out["country"] = m.public_info ? nullable_text(m.public_info->country) : json::Json(nullptr);
    out["isp"] = m.public_info ? nullable_text(m.public_info->isp) : json::Json(nullptr);
    out["pingMode"] = m.ping_mode;
    out["vpnActive"] = nullable(p.vpn_active);
    out["wifi"] = nullable(p.wifi);
    out["cellular"] = is_mobile_link(m) ? nullable(p.mobile_reading) : json::Json(nullptr);
    std::optional<std::uint32_t> link_speed = p.link_speed_mbps;
    if (!link_speed && p.wifi) {
        link_speed = p.wifi->link_speed_mbps;
    }
    out["linkSpeedMbps"] = nullable(link_speed);
    json::Json servers = json::Json::array();
    if (m.dns) {
        for (const auto& server : m.dns->servers) {
            servers.push_back(address_text(server));
        }
    }
    out["dnsServers"] = std::move(servers);
    return out;
}

json::Json path_hop(const PathHop& hop)
{
    json::Json out = json::Json::object();
    out["ttl"] = hop.ttl;
    out["ip"] = nullable(hop.ip);
    out["rttMs"] = nullable(hop.rtt_ms);
    out["reached"] = hop.reached;
    out["segment"] = path_segment_text(hop.segment);
    return out;
}

json::Json proxy_report(const ProxyReport& proxy)
{
    json::Json out = json::Json::object();
    out["config"] = nullable(proxy.config);
    if (proxy.check) {
        const ProxyCheck& c = *proxy.check;
        json::Json check = json::Json::object();
        check["host"] = c.host;
        check["port"] = c.port;
        check["kind"] = proxy_kind_text(c.kind);
        check["tcpMs"] = nullable(c.tcp_ms);
        check["outcome"] = proxy_check_outcome_text(c.outcome);
        check["roundTripMs"] = nullable(c.round_trip_ms);
        check["target"] = c.target;
        out["check"] = std::move(check);
    } else {
        out["check"] = nullptr;
    }
    if (proxy.pac) {
        out["pac"] = json::Json{{"host", proxy.pac->host}, {"fetched", proxy.pac->fetched}, {"ms", nullable(proxy.pac->ms)}};
    } else {
        out["pac"] = nullptr;
    }
    if (proxy.exit) {
        out["exit"] = json::Json{{"ip", proxy.exit->ip}, {"country", proxy.exit->country}, {"isp", proxy.exit->isp}};
    } else {
        out["exit"] = nullptr;
    }
    out["localPorts"] = proxy.local_ports;
    return out;
}

} // namespace report_json

json::Json diagnosis_report(const Measurement& m, const Evaluation& evaluation, std::uint64_t generated_at_ms)
{
    using namespace report_json;
    json::Json out = json::Json::object();
    out["generatedAtMs"] = generated_at_ms;
    out["verdict"] = evaluation.verdict;
    out["findings"] = evaluation.findings;
    out["checks"] = m.checks;
    out["network"] = network_summary(m);
    out["router"] = nullable(m.router);
    out["internet"] = nullable(m.internet);
    if (m.target) {
        out["target"] = json::Json{{"id", m.target->id}, {"label", m.target->label}, {"stats", nullable(m.target->stats)}};
    } else {
        out["target"] = nullptr;
    }
    if (m.dns) {
        const auto names_ok = std::ranges::count_if(m.dns->os_lookups, [](const OsLookup& l) { return l.ms.has_value(); });
        const DnsTimes times = dns_times(m);
        out["dns"] = json::Json{{"systemMs", nullable(times.system_ms)}, {"publicMs", nullable(times.public_ms)}, {"namesOk", static_cast<std::uint32_t>(names_ok)},
            {"namesTotal", static_cast<std::uint32_t>(m.dns->os_lookups.size())}};
    } else {
        out["dns"] = nullptr;
    }
    json::Json path = json::Json::array();
    for (const auto& hop : m.path) {
        path.push_back(path_hop(hop));
    }
    out["path"] = std::move(path);
    if (m.speed) {
        out["speed"] = json::Json{{"downloadMbps", m.speed->download_mbps}, {"uploadMbps", m.speed->upload_mbps},
            {"idleMs", nullable(m.speed->idle_ms)}, {"loadedMs", m.speed->loaded ? nullable(m.speed->loaded->avg_ms) : json::Json(nullptr)}};
    } else {
        out["speed"] = nullptr;
    }
    out["proxy"] = m.proxy ? proxy_report(*m.proxy) : json::Json(nullptr);
    json::Json raw = json::Json::array();
    for (const auto& line : evidence_lines(m)) {
        raw.push_back(json::Json{{"key", line.key}, {"value", line.value}});
    }
    out["raw"] = std::move(raw);
    return out;
}

} // namespace vessa::diagnosis
