// The rules on what runs over the connection (private DNS, IPv6 and MTU, VPN, proxy, reach and TLS,
// clock and speed), after the DNS rules (dns_rules.cpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/common/address_text.hpp"
#include "core/diagnosis/rules.hpp"

namespace vessa::diagnosis {

namespace service_rule_detail {

using C = FindingCause;
using S = FindingStep;
using K = FindingKindId;

// Pings and name lookups got through, yet the control sites could not be opened, and no DNS
// finding explains it: names resolved to the wrong place leave sites unreached, and so does a
// resolver that answered none of the names. One name of several that failed does not: the other
// names, and the control sites, resolved, and still no site opened.
bool web_unreachable(const RuleContext& context)
{
    const auto& reach = context.measurement.reach;
    if (!reach || reach->scope != ReachScope::offline || context.portal_found) {
        return false;
    }
    return std::ranges::none_of(context.findings, [](const Finding& f) {
        return (f.what.id == K::dns_failing && f.severity == Severity::problem) || f.what.id == K::dns_intercepted
            || f.what.id == K::dns_catch_all || f.what.id == K::dns_nxdomain_rewritten || f.what.id == K::dns_poisoned;
    });
}

void ipv6_and_mtu(RuleContext& context)
{
    const Measurement& m = context.measurement;
    if (!context.internet_reachable) {
        return;
    }
    if (m.ipv6) {
        switch (m.ipv6->kind) {
        case Ipv6State::Kind::works:
            context.push(Severity::ok, K::dual_stack_ok, {{"ms", m.ipv6->ms}});
            break;
        case Ipv6State::Kind::no_route:
            context.push(Severity::info, context.vpn_on ? K::vpn_ipv4_only : K::ipv4_only);
            break;
        case Ipv6State::Kind::broken:
            context.push(Severity::warning, K::ipv6_broken, {}, {C::ipv6_misconfigured},
                {S::restart_router, S::check_router_ipv6, S::disable_ipv6_temporarily, S::contact_isp});
            break;
        }
    }
    if (!m.mtu) {
        return;
    }
    const auto& tunnel = m.platform.vpn_interface;
    if (context.vpn_on && tunnel && tunnel->mtu) {
        if (!m.mtu->bytes) {
            return;
        }
        const std::uint32_t path = *m.mtu->bytes;
        if (path < 1500 && web_unreachable(context)) {
            context.push(Severity::problem, K::mtu_black_hole, {{"mtu_bytes", path}}, {C::tunnel_overhead},
                {S::lower_mtu, S::try_other_vpn_protocol, S::try_other_vpn_server});
            return;
        }
        if (static_cast<std::uint64_t>(path) + 64 < *tunnel->mtu) {
            context.push(Severity::warning, K::mtu_low, {{"mtu_bytes", path}}, {C::tunnel_overhead},
                {S::try_other_vpn_protocol, S::lower_mtu, S::try_other_vpn_server});
        } else {
            context.push(Severity::info, K::mtu_vpn, {{"mtu_bytes", path}, {"tunnel_mtu", *tunnel->mtu}}, {C::tunnel_overhead});
        }
        return;
    }
    if (!m.mtu->bytes) {
        return;
    }
    const std::uint32_t path = *m.mtu->bytes;
    if (path < 1500 && web_unreachable(context)) {
        // Large packets vanish where the path narrows, and the "too big" replies that would let
        // the sender shrink them never arrive: pings and lookups pass, pages and downloads hang.
        context.push(Severity::problem, K::mtu_black_hole, {{"mtu_bytes", path}}, {C::tunnel_overhead, C::isp_line},
            {S::lower_mtu, S::turn_off_vpn, S::restart_router, S::contact_isp});
        return;
    }
    if (path >= 1500) {
        context.push(Severity::ok, K::mtu_ok);
    } else if (path >= 1400) {
        context.push(Severity::info, K::mtu_reduced, {{"mtu_bytes", path}}, {C::tunnel_overhead});
    } else {
        context.push(Severity::warning, K::mtu_low, {{"mtu_bytes", path}}, {C::tunnel_overhead, C::ipv6_misconfigured},
            {S::turn_off_vpn, S::lower_mtu, S::restart_router, S::contact_isp});
    }
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string out;
    for (const auto& text : texts) {
        if (!out.empty()) {
            out += separator;
        }
        out += text;
    }
    return out;
}

void vpn(RuleContext& context)
{
    const Measurement& m = context.measurement;
    if (!context.vpn_on) {
        if (m.platform.vpn_scope == "other_apps") {
            context.push(Severity::info, K::vpn_split_not_vessa, {{"name", m.platform.vpn_app.value_or("")}}, {},
                {S::include_vessa_in_vpn});
        }
        return;
    }
    const auto& tunnel = m.platform.vpn_interface;
    std::string name = tunnel && tunnel->name && !tunnel->name->empty() ? *tunnel->name : joined(m.platform.vpn_adapters, ", ");
    std::string exit_country = m.public_info ? m.public_info->country : std::string();
    std::string exit_network = m.vpn_checks && m.vpn_checks->exit_name ? *m.vpn_checks->exit_name : std::string();
    context.push(Severity::info, K::vpn_active, {{"name", name}, {"exit_country", exit_country}, {"exit_network", exit_network}});
    if (!m.vpn_checks) {
        return;
    }
    const VpnChecks& v = *m.vpn_checks;
    if (v.dns_udp == false && v.os_dns) {
        context.push(Severity::warning, K::vpn_dns_udp_blocked, {}, {C::vpn_blocks_udp},
            {S::try_other_vpn_protocol, S::try_other_vpn_server});
    }
    if (v.dns_udp == false && !v.os_dns) {
        context.push(Severity::problem, K::vpn_dns_broken, {}, {C::vpn_blocks_udp, C::vpn_down},
            {S::reconnect_vpn, S::try_other_vpn_protocol, S::try_other_vpn_server});
    }
    if (v.dns_leak) {
        const std::string network = v.egress && v.egress->network ? *v.egress->network : std::string();
        const std::string country = v.egress && v.egress->country ? *v.egress->country : std::string();
        context.push(Severity::warning, K::vpn_dns_leak, {{"network", network}, {"country", country}, {"exit_network", exit_network}},
            {C::vpn_dns_outside}, {S::vpn_leak_protection, S::reconnect_vpn});
    }
    if (v.ipv6_outside) {
        context.push(Severity::warning, K::vpn_ipv6_leak, {}, {C::vpn_no_ipv6}, {S::vpn_leak_protection, S::try_other_vpn_protocol});
    }
    if (v.fake_ip) {
        context.push(Severity::info, K::vpn_fake_ip);
    }
    if (m.ping_filtered && context.internet_reachable && v.dns_udp != true && !v.public_udp) {
        context.push(Severity::warning, K::vpn_tcp_only, {}, {C::vpn_blocks_udp}, {S::try_other_vpn_protocol, S::try_other_vpn_server});
    }
}

void proxy(RuleContext& context)
{
    const Measurement& m = context.measurement;
    const bool reachable = context.internet_reachable;
    if (m.platform.proxy_source) {
        context.push(Severity::info, K::proxy_active, {}, {C::proxy_in_path}, {S::check_proxy_settings});
    }
    if (!m.proxy) {
        return;
    }
    const ProxyReport& p = *m.proxy;
    if (p.check && !(p.config && p.config->under_vpn)) {
        const double proxy_ms = static_cast<double>(p.check->round_trip_ms.value_or(0));
        const Severity urgent = reachable ? Severity::warning : Severity::problem;
        switch (p.check->outcome) {
        case ProxyCheckOutcome::proxy_ok:
            if (reachable) {
                context.push(Severity::info, K::proxy_optional, {{"proxy_ms", proxy_ms}}, {}, {S::check_proxy_settings});
            } else {
                context.push(Severity::warning, K::proxy_direct_blocked, {{"proxy_ms", proxy_ms}},
                    {C::direct_blocked, C::apps_ignore_proxy}, {S::set_apps_to_proxy, S::ask_network_admin});
            }
            break;
        case ProxyCheckOutcome::proxy_unreachable:
            context.push(urgent, K::proxy_unreachable, {}, {C::proxy_down, C::firewall_to_proxy},
                {S::check_proxy_address, S::ask_network_admin, S::check_proxy_settings});
            break;
        case ProxyCheckOutcome::proxy_auth_required:
            context.push(urgent, K::proxy_auth_required, {}, {C::proxy_login}, {S::enter_proxy_login, S::ask_network_admin});
            break;
        case ProxyCheckOutcome::proxy_refused:
            context.push(urgent, K::proxy_refused, {}, {C::proxy_policy}, {S::ask_network_admin, S::check_proxy_settings});
            break;
        }
    }
    if (!p.config && !p.local_ports.empty()) {
        json::Json apps = json::Json::array();
        for (const auto port : p.local_ports) {
            const auto found = m.platform.port_processes.find(port);
            apps.push_back(found == m.platform.port_processes.end() ? std::string() : found->second);
        }
        context.push(Severity::info, K::proxy_local_found, {{"ports", p.local_ports}, {"apps", std::move(apps)}});
    }
    if (p.integrity && p.integrity->untrusted > 0) {
        context.push(Severity::info, K::proxy_tls_inspection, {{"sites", p.integrity->untrusted}},
            {C::workplace_proxy, C::https_inspection}, {S::avoid_sensitive_logins});
    }
}

// The line answers pings and resolves names, but no control site opened: the web is out of use
// even though the internet answers. A path MTU black hole, when found, already explains it. What
// failed says what the headline is: no connection opened (blocked on the way), connections opened
// and the sites' certificates were not theirs (interception), or connections opened and pages
// never came (large packets lost, or something stalling web traffic).
void web_blocked(RuleContext& context)
{
    const Measurement& m = context.measurement;
    if (context.has(K::mtu_black_hole)) {
        return;
    }
    const auto connected = static_cast<std::uint32_t>(std::ranges::count_if(m.tcp_443,
        [](const TcpProbe& probe) { return probe.outcome == ConnectOutcome::connected; }));
    if (connected > 0 && m.untrusted_certs > 0) {
        context.push(Severity::problem, K::tls_intercepted, {{"sites", m.untrusted_certs}},
            {C::untrusted_network, C::https_inspection, C::workplace_proxy},
            {S::try_other_network, S::check_https_scanning, S::avoid_sensitive_logins});
        return;
    }
    const ReachSummary& r = *m.reach;
    const json::Json data{{"connect_ok", connected}, {"connect_total", static_cast<std::uint32_t>(m.tcp_443.size())},
        {"sites_ok", r.domestic_reached + r.international_reached}, {"sites_total", r.domestic_total + r.international_total}};
    if (connected > 0) {
        // Full-size packets were seen to pass: something stalls the web traffic itself.
        const bool large_packets_pass = m.mtu && m.mtu->bytes && *m.mtu->bytes >= 1500;
        std::vector<C> causes;
        std::vector<S> steps;
        if (!large_packets_pass) {
            causes.push_back(C::large_packets_lost);
            steps.push_back(S::lower_mtu);
        }
        causes.push_back(C::direct_blocked);
        if (context.vpn_on) {
            steps.insert(steps.end(), {S::try_other_vpn_protocol, S::try_other_vpn_server});
        } else {
            causes.push_back(large_packets_pass ? C::national_restriction : C::isp_line);
            steps.insert(steps.end(), {S::restart_router, S::try_other_network, S::contact_isp});
        }
        context.push(Severity::problem, K::web_blocked, data, std::move(causes), std::move(steps));
        return;
    }
    if (context.vpn_on) {
        context.push(Severity::problem, K::web_blocked, data, {C::vpn_down, C::direct_blocked},
            {S::reconnect_vpn, S::try_other_vpn_server, S::turn_off_vpn});
    } else {
        context.push(Severity::problem, K::web_blocked, data, {C::direct_blocked, C::national_restriction, C::isp_outage},
            {S::restart_router, S::ask_network_admin, S::try_other_network, S::contact_isp});
    }
}

void reach(RuleContext& context)
{
    const Measurement& m = context.measurement;
    if (!context.internet_reachable || context.portal_found) {
        return;
    }
    if (m.reach) {
        const ReachSummary& r = *m.reach;
        const json::Json counts{{"domestic_ok", r.domestic_reached}, {"domestic_total", r.domestic_total},
            {"international_ok", r.international_reached}, {"international_total", r.international_total}};
        switch (r.scope) {
        case ReachScope::full:
            if (r.international_total > 0 && r.international_failed > 0) {
                if (context.vpn_on) {
                    context.push(Severity::warning, K::sites_unreachable,
                        {{"failed", r.international_failed}, {"total", r.international_total}},
                        {C::site_side, C::national_restriction}, {S::open_kestrelin, S::try_other_vpn_server}, true);
                } else {
                    context.push(Severity::warning, K::sites_unreachable,
                        {{"failed", r.international_failed}, {"total", r.international_total}},
                        {C::national_restriction, C::site_side, C::dns_redirected},
                        {S::open_kestrelin, S::use_public_dns, S::try_other_network}, true);
                }
            } else if (r.international_total > 0) {
                context.push(Severity::ok, K::reach_ok,
                    {{"reached", r.domestic_reached + r.international_reached},
                        {"total", r.domestic_total + r.international_total}});
            }
            break;
        case ReachScope::domestic_only:
            context.push(Severity::problem, K::international_cut, counts, {C::national_restriction, C::isp_outage},
                {S::retest_later, S::open_kestrelin, S::try_other_network}, true);
            break;
        case ReachScope::international_only:
            context.push(Severity::info, K::international_only, counts, {}, {S::open_kestrelin}, true);
            break;
        case ReachScope::no_dns:
            break;
        case ReachScope::offline:
            if (web_unreachable(context)) {
                web_blocked(context);
            }
            break;
        }
    }
    if (m.untrusted_certs > 0 && !context.has(K::tls_intercepted)) {
        context.push(Severity::warning, K::tls_intercepted, {{"sites", m.untrusted_certs}},
            {C::https_inspection, C::workplace_proxy, C::untrusted_network},
            {S::check_https_scanning, S::avoid_sensitive_logins, S::try_other_network});
    }
}

void clock(RuleContext& context)
{
    const auto& skew = context.measurement.clock_skew_s;
    if (!skew) {
        return;
    }
    // |INT64_MIN| does not fit a signed 64-bit value: take the size in unsigned arithmetic.
    const std::uint64_t size = *skew < 0 ? 0 - static_cast<std::uint64_t>(*skew) : static_cast<std::uint64_t>(*skew);
    if (size <= 119) {
        context.push(Severity::ok, K::clock_ok);
        return;
    }
    const auto capped = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 4'294'967'295ULL));
    context.push(size < 3600 ? Severity::warning : Severity::problem, K::clock_skew,
        {{"skew_s", capped}, {"ahead", *skew > 0}}, {C::clock_setting},
        {S::set_clock_automatic, S::check_timezone, S::restart_device});
}

struct Advice {
    std::vector<C> causes;
    std::vector<S> steps;
};

Advice slow_download_advice(LinkKind link, bool router_problem, bool vpn_on)
{
    if (link == LinkKind::wifi && router_problem) {
        return {{C::wifi_signal_weak, C::wifi_interference, C::network_congested},
            {S::use_cable_for_test, S::move_closer_to_router, S::use_5ghz, S::pause_transfers}};
    }
    if (vpn_on) {
        return {{C::vpn_overhead, C::plan_limit, C::isp_congestion},
            {S::try_other_vpn_server, S::turn_off_vpn, S::compare_with_plan, S::retest_later}};
    }
    if (link == LinkKind::mobile) {
        return {{C::mobile_signal_weak, C::plan_limit, C::isp_congestion},
            {S::check_mobile_signal, S::check_data_plan, S::retest_later}};
    }
    return {{C::plan_limit, C::background_transfers, C::isp_congestion, C::wifi_interference},
        {S::compare_with_plan, S::pause_transfers, S::test_on_cable, S::restart_router, S::retest_later, S::contact_isp}};
}

void speed(RuleContext& context)
{
    const Measurement& m = context.measurement;
    if (!context.internet_reachable || context.portal_found) {
        return;
    }
    if (!m.speed) {
        if (m.speed_error) {
            context.push(Severity::info, K::speed_test_failed, {}, {C::speed_server_blocked},
                {S::retest_later, S::try_other_network});
        }
        return;
    }
    const SpeedMeasure& s = *m.speed;
    const double expected = context.mode == settings::ScoreMode::slow ? 3.0 : 10.0;
    const double expected_up = expected / 5.0;
    const double down = s.download_mbps;
    const double up = s.upload_mbps;
    const Advice advice = slow_download_advice(m.link, context.router_problem, context.vpn_on);
    bool slow = false;
    if (down < expected) {
        context.push(down >= expected_up ? Severity::warning : Severity::problem, K::speed_slow_download,
            {{"download_mbps", down}, {"expected_mbps", expected}}, advice.causes, advice.steps);
        slow = true;
    }
    if (up < expected_up) {
        context.push(up >= 0.25 * expected_up ? Severity::warning : Severity::problem, K::speed_slow_upload,
            {{"upload_mbps", up}, {"expected_mbps", expected_up}}, advice.causes, advice.steps);
        slow = true;
    }
    if (!slow) {
        context.push(Severity::ok, K::speed_ok, {{"download_mbps", down}, {"upload_mbps", up}});
    }

    if (s.idle_ms && s.loaded && s.loaded->avg_ms && s.loaded->received >= 5) {
        const double added = *s.loaded->avg_ms - *s.idle_ms;
        if (added >= 60.0) {
            const json::Json data{{"idle_ms", *s.idle_ms}, {"loaded_ms", *s.loaded->avg_ms}, {"added_ms", added}};
            const Severity severity = added < 200.0 ? Severity::warning : Severity::problem;
            if (context.vpn_on) {
                context.push(severity, K::bufferbloat, data, {C::vpn_overhead, C::background_transfers},
                    {S::try_other_vpn_server, S::try_other_vpn_protocol, S::pause_transfers});
            } else {
                context.push(severity, K::bufferbloat, data, {C::bufferbloat_queue, C::background_transfers, C::network_congested},
                    {S::enable_sqm, S::pause_transfers, S::reduce_devices, S::restart_router});
            }
        }
    }

    std::optional<std::uint32_t> link_rate = m.platform.link_speed_mbps;
    if (!link_rate && m.platform.wifi) {
        link_rate = m.platform.wifi->link_speed_mbps;
    }
    if (link_rate && *link_rate >= 1 && *link_rate <= 200 && down >= 0.7 * *link_rate) {
        const json::Json data{{"link_mbps", *link_rate}, {"download_mbps", down}};
        if (m.link == LinkKind::wifi) {
            context.push(Severity::warning, K::link_limits_speed, data, {C::link_rate_low, C::wifi_signal_weak, C::band_24_crowded},
                {S::move_closer_to_router, S::use_5ghz, S::use_cable_instead});
        } else {
            context.push(Severity::warning, K::link_limits_speed, data, {C::link_rate_low, C::cable_fault},
                {S::reseat_cable, S::use_cable_instead, S::restart_router});
        }
    }
}

} // namespace service_rule_detail

void service_rules(RuleContext& context)
{
    using namespace service_rule_detail;
    dns_rules(context);
    const auto& private_dns = context.measurement.platform.private_dns;
    if (private_dns && !private_dns->empty()) {
        context.push(Severity::info, K::private_dns_on, {{"name", *private_dns}});
    }
    ipv6_and_mtu(context);
    vpn(context);
    proxy(context);
    reach(context);
    clock(context);
    speed(context);
}

} // namespace vessa::diagnosis
