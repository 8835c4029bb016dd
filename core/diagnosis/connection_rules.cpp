// The rules on the connection itself: interface, captive portal, mobile radio, router, Wi-Fi,
// internet, path and target.
#include <algorithm>
#include <cmath>

#include "core/diagnosis/rules.hpp"

namespace vessa::diagnosis {

namespace connection_rule_detail {

using C = FindingCause;
using S = FindingStep;
using K = FindingKindId;

double average_or_zero(const PingStats& stats)
{
    return stats.avg_ms.value_or(0.0);
}

json::Json series_data(const PingStats& stats)
{
    return json::Json{{"latency_ms", average_or_zero(stats)}, {"jitter_ms", stats.jitter_ms}, {"loss_pct", stats.loss_pct}};
}

std::optional<Ipv4Address> parse_v4(std::string_view text)
{
    const auto address = parse_ip(text);
    if (!address || !address->is_v4()) {
        return std::nullopt;
    }
    return address->to_v4();
}

// The address the mobile carrier gave: the link's own on a mobile link, else the address of the
// network beneath a VPN.
std::optional<std::string> carrier_address(const Measurement& m)
{
    if (m.link == LinkKind::mobile) {
        return m.local_ip;
    }
    if (m.platform.vpn_interface && m.platform.vpn_interface->underlying) {
        return m.platform.vpn_interface->underlying->address;
    }
    return std::nullopt;
}

void mobile_radio(RuleContext& context)
{
    const Measurement& m = context.measurement;
    const auto& reading = m.platform.mobile_reading;
    bool pushed = false;
    if (reading && reading->rsrp_dbm && *reading->rsrp_dbm < -110) {
        context.push(*reading->rsrp_dbm >= -120 ? Severity::warning : Severity::problem, K::mobile_radio_weak,
            {{"rsrp_dbm", *reading->rsrp_dbm}}, {C::mobile_signal_weak}, {S::check_mobile_signal, S::try_other_network});
        pushed = true;
    }
    if (!pushed && reading && reading->sinr_db && *reading->sinr_db < 0) {
        context.push(Severity::warning, K::mobile_radio_noisy, {{"sinr_db", *reading->sinr_db}},
            {C::mobile_signal_weak, C::network_congested}, {S::check_mobile_signal, S::retest_later});
        pushed = true;
    }
    if (!pushed && reading && reading->signal_level && *reading->signal_level < 2) {
        context.push(*reading->signal_level == 0 ? Severity::problem : Severity::warning, K::mobile_signal_low,
            {{"level", *reading->signal_level}}, {C::mobile_signal_weak}, {S::check_mobile_signal, S::try_other_network});
    }
    const auto carrier = carrier_address(m);
    if (carrier) {
        if (const auto v4 = parse_v4(*carrier)) {
            const auto bytes = v4->to_bytes();
            if (bytes[0] == 100 && bytes[1] >= 64 && bytes[1] <= 127) {
                context.push(Severity::info, K::carrier_cgnat);
            }
        }
    }
    if ((reading && reading->clat) || m.ipv6_only || (carrier && carrier->starts_with("192.0.0."))) {
        context.push(Severity::info, K::mobile_ipv6_only);
    }
}

bool router_unstable(const PingStats& s, const settings::Thresholds& t)
{
    const std::uint32_t lost = s.sent > s.received ? s.sent - s.received : 0;
    return (lost >= 2 && s.loss_pct > t.loss_good_pct) || (s.avg_ms && *s.avg_ms > 40.0)
        || s.jitter_ms > std::min(t.jitter_good_ms, 20.0);
}

bool wifi_signal_weak(const Measurement& m)
{
    if (!m.platform.wifi) {
        return false;
    }
    const auto percent = wifi_signal_percent(*m.platform.wifi);
    return percent && *percent < 50;
}

void router(RuleContext& context)
{
    const Measurement& m = context.measurement;
    if (!m.router) {
        return;
    }
    const PingStats& s = *m.router;
    if (s.received == 0) {
        if (context.internet_reachable && m.router_via_vpn && context.vpn_on) {
            context.push(Severity::info, K::router_behind_vpn, {}, {C::vpn_takes_lan}, {S::vpn_allow_lan});
        } else if (context.internet_reachable) {
            context.push(Severity::info, K::router_no_ping);
        } else if (!context.portal_found) {
            std::vector<C> causes;
            std::vector<S> steps;
            if (m.link == LinkKind::wifi) {
                causes = {C::wifi_signal_weak, C::connection_off, C::router_overloaded};
                steps = {S::move_closer_to_router, S::reconnect_network, S::restart_router, S::restart_device};
            } else if (m.link == LinkKind::wired) {
                causes = {C::cable_fault, C::connection_off, C::router_overloaded};
                steps = {S::reseat_cable, S::restart_router, S::test_other_device};
            } else {
                causes = {C::connection_off, C::router_overloaded};
                steps = {S::reconnect_network, S::restart_router};
            }
            context.push(Severity::problem, K::router_unreachable, {{"loss_pct", s.loss_pct}}, causes, steps);
            context.router_problem = true;
        }
        return;
    }
    if (!router_unstable(s, context.thresholds)) {
        context.push(Severity::ok, K::router_ok, series_data(s));
        return;
    }
    const bool severe = s.loss_pct > 5.0 * context.thresholds.loss_good_pct || (s.avg_ms && *s.avg_ms > 150.0);
    std::vector<C> causes;
    std::vector<S> steps;
    if (m.link == LinkKind::wifi) {
        causes = wifi_signal_weak(m)
            ? std::vector<C>{C::wifi_signal_weak, C::wifi_interference, C::network_congested, C::router_overloaded}
            : std::vector<C>{C::wifi_interference, C::network_congested, C::wifi_signal_weak, C::router_overloaded};
        steps = {S::move_closer_to_router, S::use_5ghz, S::use_cable_instead, S::reduce_devices, S::change_wifi_channel,
            S::restart_router};
    } else if (m.link == LinkKind::wired) {
        causes = {C::cable_fault, C::router_overloaded, C::network_congested};
        steps = {S::reseat_cable, S::restart_router, S::reduce_devices, S::test_other_device};
    } else {
        causes = {C::network_congested, C::router_overloaded};
        steps = {S::restart_router, S::reduce_devices, S::test_other_device};
    }
    context.push(severe ? Severity::problem : Severity::warning, K::router_unstable, series_data(s), causes, steps);
    context.router_problem = true;
}

void wifi(RuleContext& context)
{
    const auto& reading = context.measurement.platform.wifi;
    if (!reading) {
        return;
    }
    if (const auto percent = wifi_signal_percent(*reading); percent && *percent < 50) {
        json::Json data{{"signal_pct", *percent}, {"signal_dbm", nullptr}};
        if (reading->signal_dbm) {
            data["signal_dbm"] = *reading->signal_dbm;
        }
        context.push(*percent >= 25 ? Severity::warning : Severity::problem, K::wifi_weak_signal, std::move(data),
            {C::wifi_signal_weak, C::wifi_interference},
            {S::move_closer_to_router, S::place_router_better, S::use_repeater, S::use_cable_instead});
    }
    if (reading->frequency_mhz && *reading->frequency_mhz < 3000) {
        context.push(Severity::info, K::wifi_24ghz, {{"frequency_mhz", *reading->frequency_mhz}}, {C::band_24_crowded},
            {S::use_5ghz});
    }
}

struct SegmentAdvice {
    std::vector<C> causes;
    std::vector<S> steps;
};

SegmentAdvice path_stops_advice(PathSegment segment)
{
    switch (segment) {
    case PathSegment::home:
        return {{C::router_no_uplink, C::modem_fault}, {S::restart_router, S::check_modem_lights}};
    case PathSegment::provider:
        return {{C::isp_outage, C::isp_line}, {S::check_isp_status, S::contact_isp}};
    case PathSegment::vpn:
        return {{C::vpn_down}, {S::reconnect_vpn, S::try_other_vpn_server}};
    case PathSegment::beyond:
    case PathSegment::unknown:
        break;
    }
    return {{C::route_beyond_provider, C::isp_outage}, {S::retest_later, S::check_isp_status}};
}

SegmentAdvice path_jump_advice(PathSegment segment)
{
    switch (segment) {
    case PathSegment::home:
        return {{C::router_overloaded, C::network_congested}, {S::restart_router, S::reduce_devices}};
    case PathSegment::provider:
        return {{C::isp_congestion, C::isp_line}, {S::retest_later, S::contact_isp}};
    case PathSegment::vpn:
        return {{C::vpn_overhead}, {S::try_other_vpn_server}};
    case PathSegment::beyond:
    case PathSegment::unknown:
        break;
    }
    return {{C::route_beyond_provider}, {S::retest_later}};
}

bool proxy_explains_no_internet(const Measurement& m)
{
    return m.proxy && m.proxy->check && m.proxy->check->outcome == ProxyCheckOutcome::proxy_ok
        && (!m.proxy->config || !m.proxy->config->under_vpn);
}

void internet(RuleContext& context)
{
    const Measurement& m = context.measurement;
    if (context.internet_reachable) {
        if (m.ping_filtered) {
            context.push(Severity::info, K::ping_filtered, {},
                {context.vpn_on ? C::vpn_no_ping : C::ping_blocked});
        }
        if (m.internet && is_unstable(*m.internet, context.thresholds)) {
            if (context.router_problem) {
                return;
            }
            const PingStats& s = *m.internet;
            const bool severe = s.loss_pct > 5.0 * context.thresholds.loss_good_pct
                || average_or_zero(s) > context.thresholds.ping_bad_ms;
            const double share = router_share(m, s.jitter_ms);
            const bool on_wifi = m.link == LinkKind::wifi;
            const C local_cause = on_wifi ? C::wifi_interference : C::router_overloaded;
            const S local_step = on_wifi ? S::use_cable_instead : S::restart_router;
            std::vector<C> causes;
            std::vector<S> steps;
            if (context.vpn_on) {
                causes = {C::vpn_overhead, C::isp_congestion, C::isp_line};
                steps = {S::try_other_vpn_server, S::turn_off_vpn, S::retest_later, S::restart_router};
            } else if (m.link == LinkKind::mobile) {
                causes = {C::mobile_signal_weak, C::isp_congestion};
                steps = {S::check_mobile_signal, S::retest_later, S::try_other_network};
            } else if (share >= 0.5) {
                causes = {local_cause, C::network_congested, C::isp_congestion};
                steps = {local_step, S::reduce_devices, S::retest_later, S::restart_router};
            } else if (share >= 0.25) {
                causes = {C::isp_congestion, local_cause, C::network_congested, C::isp_line};
                steps = {S::retest_later, local_step, S::restart_router, S::check_isp_status};
            } else {
                causes = {C::isp_congestion, C::isp_line, C::modem_fault};
                steps = {S::retest_later, S::restart_router, S::check_isp_status, S::contact_isp};
            }
            context.push(severe ? Severity::problem : Severity::warning, K::internet_unstable, series_data(s), causes, steps);
        } else if (m.internet && m.internet->received > 0) {
            context.push(Severity::ok, K::internet_ok, series_data(*m.internet));
        }
        return;
    }
    if (context.portal_found || proxy_explains_no_internet(m)) {
        return;
    }
    std::vector<C> causes;
    std::vector<S> steps;
    if (m.link == LinkKind::mobile) {
        causes = {C::mobile_no_data, C::mobile_signal_weak, C::isp_outage};
        steps = {S::check_data_plan, S::check_mobile_signal, S::turn_off_airplane, S::restart_device, S::contact_isp};
    } else if (m.link == LinkKind::vpn) {
        causes = {C::vpn_down, C::router_no_uplink, C::isp_outage};
        steps = {S::reconnect_vpn, S::try_other_vpn_server, S::try_other_vpn_protocol, S::turn_off_vpn, S::restart_router};
    } else if (context.router_problem) {
        causes = {C::router_no_uplink, C::modem_fault, C::isp_outage};
        steps = {S::restart_router, S::check_modem_lights, S::check_cables, S::check_isp_status, S::contact_isp};
    } else {
        causes = {C::router_no_uplink, C::modem_fault, C::isp_outage, C::isp_line};
        steps = {S::restart_router, S::check_modem_lights, S::check_cables, S::check_isp_status, S::contact_isp};
    }
    context.push(Severity::problem, K::no_internet, {}, causes, steps);

    if (m.path_reached) {
        return;
    }
    const auto last = std::ranges::find_if(m.path.rbegin(), m.path.rend(), [](const PathHop& hop) { return hop.ip.has_value(); });
    if (last == m.path.rend()) {
        return;
    }
    auto advice = path_stops_advice(last->segment);
    context.push(Severity::warning, K::path_stops,
        {{"hop", last->ttl}, {"ip", *last->ip}, {"segment", path_segment_text(last->segment)}}, advice.causes,
        advice.steps);
}

void path_jump(RuleContext& context)
{
    std::vector<const PathHop*> kept;
    for (const auto& hop : context.measurement.path) {
        if (hop.ip && hop.rtt_ms) {
            kept.push_back(&hop);
        }
    }
    const PathHop* before = nullptr;
    const PathHop* after = nullptr;
    double largest = 0.0;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        const double delta = *kept[i]->rtt_ms - *kept[i - 1]->rtt_ms;
        if (!(delta >= 80.0)) {
            continue;
        }
        const double floor = *kept[i]->rtt_ms - delta / 2.0;
        const bool persists = std::all_of(kept.begin() + static_cast<std::ptrdiff_t>(i), kept.end(),
            [&](const PathHop* hop) { return *hop->rtt_ms >= floor; });
        if (persists && (after == nullptr || delta > largest)) {
            before = kept[i - 1];
            after = kept[i];
            largest = delta;
        }
    }
    if (after == nullptr) {
        return;
    }
    auto advice = path_jump_advice(after->segment);
    context.push(context.has(K::internet_unstable) ? Severity::warning : Severity::info, K::path_jump,
        {{"hop", after->ttl}, {"ip", *after->ip}, {"segment", path_segment_text(after->segment)},
            {"before_ms", *before->rtt_ms}, {"after_ms", *after->rtt_ms}},
        advice.causes, advice.steps);
}

std::optional<std::string> home_hop_ip(const std::vector<PathHop>& path, std::uint8_t ttl)
{
    for (const auto& hop : path) {
        if (hop.ttl == ttl && hop.segment == PathSegment::home && hop.ip) {
            return hop.ip;
        }
    }
    return std::nullopt;
}

void double_nat(RuleContext& context)
{
    const auto first = home_hop_ip(context.measurement.path, 1);
    const auto second = home_hop_ip(context.measurement.path, 2);
    if (!first || !second || *first == *second) {
        return;
    }
    const auto v4 = parse_v4(*second);
    if (!v4) {
        return;
    }
    const auto bytes = v4->to_bytes();
    const bool private_second = (bytes[0] == 172 && (bytes[1] & 0xF0) == 16) || (bytes[0] == 192 && bytes[1] == 168);
    if (private_second) {
        context.push(Severity::info, K::double_nat, {{"first_ip", *first}, {"second_ip", *second}});
    }
}

void target(RuleContext& context)
{
    const Measurement& m = context.measurement;
    if (!m.target || !m.target->stats) {
        return;
    }
    const PingStats& s = *m.target->stats;
    if (s.received == 0) {
        context.push(Severity::warning, K::target_unreachable, {{"label", m.target->label}},
            {C::site_side, C::national_restriction, C::route_beyond_provider},
            {S::retest_later, S::try_other_network, S::open_kestrelin}, true);
        return;
    }
    const bool internet_unstable = m.internet && is_unstable(*m.internet, context.thresholds);
    if (is_unstable(s, context.thresholds) && !internet_unstable) {
        json::Json data{{"label", m.target->label}};
        const json::Json series = series_data(s);
        for (const auto& [key, value] : series.items()) {
            data[key] = value;
        }
        context.push(Severity::warning, K::target_slow, std::move(data), {C::route_beyond_provider, C::site_side},
            {S::retest_later, S::try_other_network});
    }
}

} // namespace connection_rule_detail

bool is_unstable(const PingStats& stats, const settings::Thresholds& thresholds)
{
    if (stats.received == 0) {
        return false;
    }
    return stats.loss_pct > thresholds.loss_good_pct || stats.avg_ms.value_or(0.0) > thresholds.ping_good_ms
        || stats.jitter_ms > thresholds.jitter_good_ms;
}

double router_share(const Measurement& measurement, double jitter_ms)
{
    if (!(jitter_ms > 0.0)) {
        return 0.0;
    }
    const auto& router = measurement.router;
    if (!router || router->received == 0 || !(router->jitter_ms >= 10.0)) {
        return 0.0;
    }
    return std::min(router->jitter_ms / jitter_ms, 1.0);
}

bool connection_rules(RuleContext& context)
{
    using namespace connection_rule_detail;
    const Measurement& m = context.measurement;
    if (!m.connected) {
        const bool airplane = m.platform.airplane_mode.value_or(false);
        std::vector<C> causes;
        std::vector<S> steps;
        if (airplane) {
            causes.push_back(C::airplane_mode);
            steps.push_back(S::turn_off_airplane);
        }
        causes.push_back(C::connection_off);
        steps.insert(steps.end(), {S::turn_on_wifi_or_cable, S::reconnect_network, S::restart_device});
        context.push(Severity::problem, K::no_interface, {}, causes, steps);
        return false;
    }

    if (m.login && m.login->kind == LoginProbe::Kind::portal) {
        json::Json data{{"host", nullptr}};
        if (m.login->host) {
            data["host"] = *m.login->host;
        }
        context.push(Severity::problem, K::captive_portal, std::move(data), {C::public_wifi_login},
            {S::open_login_page, S::try_other_network});
        context.portal_found = true;
    } else if (m.platform.system_captive_portal.value_or(false)) {
        context.push(Severity::problem, K::captive_portal, {{"host", nullptr}}, {C::public_wifi_login},
            {S::open_login_page, S::try_other_network});
        context.portal_found = true;
    }

    if (context.mobile) {
        mobile_radio(context);
    }
    router(context);
    wifi(context);
    internet(context);
    if (context.internet_reachable) {
        path_jump(context);
        double_nat(context);
        target(context);
    }
    return true;
}

} // namespace vessa::diagnosis
