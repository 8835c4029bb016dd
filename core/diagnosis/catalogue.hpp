// The vocabulary of a diagnosis: findings with their severity, kind, causes and steps, and the one
// verdict that heads the report. The page owns every human text; the native side sends only these
// identifiers and each kind's data fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace vessa::diagnosis {

// Declared worst first: the order is also the sort rank.
enum class Severity : std::uint8_t { problem, warning, info, ok };

#define VESSA_FINDING_CAUSES(X)                                                                    \
    X(airplane_mode) X(connection_off) X(wifi_signal_weak) X(wifi_interference) X(band_24_crowded)   \
    X(link_rate_low) X(network_congested) X(router_overloaded) X(cable_fault) X(router_no_uplink)    \
    X(modem_fault) X(isp_outage) X(isp_line) X(isp_congestion) X(isp_dns) X(router_dns)              \
    X(dns_misconfigured) X(dns_redirected) X(search_redirect) X(public_wifi_login) X(vpn_overhead)   \
    X(vpn_down) X(vpn_blocks_udp) X(vpn_dns_outside) X(vpn_no_ipv6) X(vpn_takes_lan) X(vpn_dns)      \
    X(proxy_in_path) X(proxy_down) X(firewall_to_proxy) X(proxy_login) X(proxy_policy)               \
    X(direct_blocked) X(apps_ignore_proxy) X(mobile_signal_weak) X(mobile_no_data)                   \
    X(bufferbloat_queue) X(background_transfers) X(plan_limit) X(ipv6_misconfigured)                 \
    X(tunnel_overhead) X(clock_setting) X(https_inspection) X(workplace_proxy) X(untrusted_network)  \
    X(national_restriction) X(site_side) X(route_beyond_provider) X(speed_server_blocked)            \
    X(ping_blocked) X(vpn_no_ping) X(large_packets_lost)

#define VESSA_FINDING_STEPS(X)                                                                     \
    X(turn_off_airplane) X(turn_on_wifi_or_cable) X(reconnect_network) X(restart_device)             \
    X(restart_router) X(check_modem_lights) X(check_cables) X(reseat_cable) X(move_closer_to_router) \
    X(place_router_better) X(use_repeater) X(use_5ghz) X(use_cable_instead) X(change_wifi_channel)   \
    X(reduce_devices) X(pause_transfers) X(enable_sqm) X(check_isp_status) X(contact_isp)            \
    X(use_public_dns) X(flush_dns_cache) X(use_encrypted_dns) X(open_login_page)                     \
    X(try_other_network) X(turn_off_vpn) X(reconnect_vpn) X(try_other_vpn_server)                    \
    X(try_other_vpn_protocol) X(vpn_leak_protection) X(vpn_allow_lan) X(include_vessa_in_vpn)        \
    X(check_proxy_settings) X(check_proxy_address) X(enter_proxy_login) X(ask_network_admin)         \
    X(set_apps_to_proxy) X(disable_ipv6_temporarily) X(check_router_ipv6) X(set_clock_automatic)     \
    X(check_timezone) X(check_https_scanning) X(avoid_sensitive_logins) X(open_kestrelin)            \
    X(retest_later) X(test_other_device) X(compare_with_plan) X(test_on_cable) X(lower_mtu)          \
    X(check_mobile_signal) X(check_data_plan) X(use_cable_for_test)

#define VESSA_FINDING_KINDS(X)                                                                     \
    X(no_interface) X(captive_portal) X(no_internet) X(ping_filtered) X(router_unreachable)          \
    X(router_no_ping) X(router_unstable) X(router_ok) X(wifi_weak_signal) X(wifi_24ghz)              \
    X(link_limits_speed) X(internet_unstable) X(internet_ok) X(path_jump) X(path_stops)              \
    X(double_nat) X(bufferbloat) X(dns_failing) X(dns_slow) X(dns_slow_vs_public) X(dns_intercepted) \
    X(dns_catch_all) X(vpn_dns_catch_all) X(dns_nxdomain_rewritten) X(dns_poisoned) X(dns_ok)        \
    X(public_dns_blocked) X(private_dns_on) X(ipv6_broken) X(ipv4_only) X(vpn_ipv4_only)             \
    X(dual_stack_ok) X(mtu_reduced) X(mtu_vpn) X(mtu_low) X(mtu_ok) X(vpn_active)                    \
    X(router_behind_vpn) X(vpn_split_not_vessa) X(carrier_cgnat) X(mobile_ipv6_only)                 \
    X(mobile_signal_low) X(mobile_radio_weak) X(mobile_radio_noisy) X(vpn_dns_udp_blocked)           \
    X(vpn_dns_broken) X(vpn_dns_leak) X(vpn_ipv6_leak) X(vpn_fake_ip) X(vpn_tcp_only)                \
    X(proxy_active) X(proxy_direct_blocked) X(proxy_optional) X(proxy_unreachable) X(proxy_refused)  \
    X(proxy_auth_required) X(proxy_tls_inspection) X(proxy_local_found) X(international_cut)         \
    X(international_only) X(sites_unreachable) X(tls_intercepted) X(reach_ok) X(clock_skew)          \
    X(clock_ok) X(speed_slow_download) X(speed_slow_upload) X(speed_ok) X(speed_test_failed)         \
    X(target_unreachable) X(target_slow) X(web_blocked) X(mtu_black_hole)

#define VESSA_VERDICT_KINDS(X)                                                                     \
    X(no_network) X(captive_portal) X(router_unreachable) X(proxy_only) X(no_internet) X(local_wifi) \
    X(local_wired) X(local_network) X(provider_problem) X(vpn_path) X(international_cut)             \
    X(dns_failing) X(dns_slow) X(dns_tampered) X(bufferbloat) X(slow_speed) X(clock_wrong) X(minor)  \
    X(all_good) X(web_blocked) X(mtu_black_hole) X(tls_intercepted) X(web_stalled)

#define VESSA_ENUM_VALUE(name) name,
enum class FindingCause : std::uint8_t { VESSA_FINDING_CAUSES(VESSA_ENUM_VALUE) };
enum class FindingStep : std::uint8_t { VESSA_FINDING_STEPS(VESSA_ENUM_VALUE) };
enum class FindingKindId : std::uint8_t { VESSA_FINDING_KINDS(VESSA_ENUM_VALUE) };
enum class VerdictKindId : std::uint8_t { VESSA_VERDICT_KINDS(VESSA_ENUM_VALUE) };
#undef VESSA_ENUM_VALUE

std::string_view severity_text(Severity severity);
std::string_view cause_text(FindingCause cause);
std::string_view step_text(FindingStep step);
std::string_view kind_text(FindingKindId kind);
std::string_view verdict_kind_text(VerdictKindId kind);

// A kind with its data fields, in the kind's declared order (snake_case keys). A kind without
// data has an empty object.
struct FindingKind {
    FindingKindId id = FindingKindId::no_interface;
    json::Json data = json::Json::object();

    // A numeric data field, or nothing when the kind has no such field.
    std::optional<double> number(std::string_view key) const;
    friend bool operator==(const FindingKind&, const FindingKind&) = default;
};

struct Finding {
    Severity severity = Severity::info;
    FindingKind what;
    std::vector<FindingCause> causes;
    std::vector<FindingStep> steps;
    bool offers_kestrelin = false; // written as "goto": "kestrelin"
    friend bool operator==(const Finding&, const Finding&) = default;
};

struct Verdict {
    Severity severity = Severity::ok;
    VerdictKindId kind = VerdictKindId::all_good;
    double download_mbps = 0.0; // slow_speed only
    std::uint32_t count = 0;    // minor only
    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// {"kind", <data fields>…}
json::Json kind_json(const FindingKind& kind);
// {"severity", "what", "causes", "steps", "goto"}, goto null unless marked.
void to_json(json::Json& out, const Finding& finding);
// {"severity", "what": {"kind", <download_mbps | count>}}
void to_json(json::Json& out, const Verdict& verdict);

} // namespace vessa::diagnosis
