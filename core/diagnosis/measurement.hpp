// Measurement: the one record the ten diagnosis checks fill and the rules and the report read.
// Every field starts at its "not measured" value; a check overwrites only the fields it owns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/address.hpp"
#include "core/common/error.hpp"
#include "core/diagnosis/ping_stats.hpp"
#include "core/diagnosis/platform_snapshot.hpp"
#include "core/dnsintercept/interception_records.hpp"
#include "core/json/json.hpp"
#include "core/publicip/network_geo_info.hpp"
#include "core/resolverlookup/server_answer.hpp"
#include "core/tlsinspect/cert_issue.hpp"

namespace vessa::diagnosis {

// The ten checks in the order they run.
enum class CheckId : std::uint8_t { link, router, internet, login, dns, ipv6, mtu, path, reach, speed };
inline constexpr std::size_t kCheckCount = 10;
enum class CheckStatus : std::uint8_t { done, unavailable, failed };
enum class CheckReason : std::uint8_t { platform, no_router, carrier, no_internet, no_ping };

std::string_view check_id_text(CheckId id);
std::string_view check_status_text(CheckStatus status);
std::string_view check_reason_text(CheckReason reason);
std::string_view check_reason_name(CheckReason reason); // "NoInternet"

struct CheckOutcome {
    CheckId id = CheckId::link;
    CheckStatus status = CheckStatus::done;
    std::optional<CheckReason> reason;
    friend bool operator==(const CheckOutcome&, const CheckOutcome&) = default;
};

// {"id", "status", "reason"}, reason null when none.
void to_json(json::Json& out, const CheckOutcome& outcome);

enum class ConnectOutcome : std::uint8_t { connected, refused, timeout, unreachable };
std::string_view connect_outcome_name(ConnectOutcome outcome); // "Connected"

struct TcpProbe {
    std::string address;
    std::uint32_t ms = 0;
    ConnectOutcome outcome = ConnectOutcome::unreachable;
    friend bool operator==(const TcpProbe&, const TcpProbe&) = default;
};

struct LoginProbe {
    enum class Kind : std::uint8_t { open, portal, unreachable };
    Kind kind = Kind::unreachable;
    std::optional<std::string> host; // portal only: where the redirect pointed
    friend bool operator==(const LoginProbe&, const LoginProbe&) = default;
};

struct Ipv6State {
    enum class Kind : std::uint8_t { works, no_route, broken };
    Kind kind = Kind::broken;
    std::uint32_t ms = 0; // works only
    friend bool operator==(const Ipv6State&, const Ipv6State&) = default;
};

// The path MTU in bytes, or why it could not be found.
struct MtuResult {
    std::optional<std::uint32_t> bytes;
    CheckReason reason = CheckReason::no_ping; // when bytes is absent
    friend bool operator==(const MtuResult&, const MtuResult&) = default;
};

struct OsLookup {
    std::string name;
    // From the first ask to the answer that counted, what the user waited; present only when an
    // address came back.
    std::optional<std::uint32_t> ms;
    bool bogon = false;
    bool fake_ip = false;
    bool asked_again = false; // the first ask had no answer in time, or failed
    friend bool operator==(const OsLookup&, const OsLookup&) = default;
};

struct DnsMeasure {
    std::vector<IpAddress> servers;
    std::vector<OsLookup> os_lookups;
    std::vector<resolverlookup::ServerAnswer> direct;
    std::optional<std::string> nxdomain_rewritten_to;
    std::optional<dnsintercept::InterceptionReport> interception;
};

struct DnsEgress {
    std::string ip;
    std::optional<std::string> network;
    std::optional<std::string> country;
    std::optional<std::uint32_t> asn;
    friend bool operator==(const DnsEgress&, const DnsEgress&) = default;
};

struct VpnChecks {
    std::optional<DnsEgress> egress;
    std::optional<std::string> exit_name;
    std::optional<std::uint32_t> exit_asn;
    bool public_udp = false;
    bool os_dns = false;
    bool dns_leak = false;
    bool fake_ip = false;
    bool ipv6_outside = false;
    std::optional<bool> dns_udp;
    std::optional<bool> dns_tcp;
    friend bool operator==(const VpnChecks&, const VpnChecks&) = default;
};

enum class ProxyCheckOutcome : std::uint8_t { proxy_ok, proxy_unreachable, proxy_auth_required, proxy_refused };
std::string_view proxy_check_outcome_text(ProxyCheckOutcome outcome);

struct ProxyCheck {
    std::string host;
    std::uint16_t port = 0;
    ProxyKind kind = ProxyKind::http;
    std::optional<std::uint32_t> tcp_ms;
    ProxyCheckOutcome outcome = ProxyCheckOutcome::proxy_unreachable;
    std::optional<std::uint32_t> round_trip_ms;
    std::string target;
    friend bool operator==(const ProxyCheck&, const ProxyCheck&) = default;
};

struct PacCheck {
    std::string host;
    bool fetched = false;
    std::optional<std::uint32_t> ms;
    friend bool operator==(const PacCheck&, const PacCheck&) = default;
};

struct ProxyExit {
    std::string ip;
    std::string country;
    std::string isp;
    friend bool operator==(const ProxyExit&, const ProxyExit&) = default;
};

// What the reach check learnt about the proxy's effect on plain HTTP and on TLS.
struct ProxyIntegrity {
    std::uint32_t http_probes = 0;
    std::uint32_t tls_probes = 0;
    std::uint32_t untrusted = 0; // TLS probes whose issuer was not an expected one
    bool http_intact = true;
    bool tls_valid = true;
    friend bool operator==(const ProxyIntegrity&, const ProxyIntegrity&) = default;
};

struct ProxyReport {
    std::optional<ProxyConfig> config;
    std::optional<ProxyCheck> check;
    std::optional<PacCheck> pac;
    std::optional<ProxyExit> exit;
    std::vector<std::uint16_t> local_ports;
    std::optional<ProxyIntegrity> integrity; // never part of the report's JSON
    friend bool operator==(const ProxyReport&, const ProxyReport&) = default;
};

enum class PathSegment : std::uint8_t { home, provider, beyond, vpn, unknown };
std::string_view path_segment_text(PathSegment segment); // "home"
std::string_view path_segment_name(PathSegment segment); // "Home"

struct PathHop {
    std::uint8_t ttl = 0;
    std::optional<std::string> ip;
    std::optional<double> rtt_ms;
    bool reached = false;
    PathSegment segment = PathSegment::unknown;
    friend bool operator==(const PathHop&, const PathHop&) = default;
};

// The reach of the country's control sites, reduced to what the diagnosis reads.
enum class ReachScope : std::uint8_t { full, domestic_only, international_only, no_dns, offline };
std::string_view reach_scope_name(ReachScope scope); // "DomesticOnly"

struct ReachSummary {
    ReachScope scope = ReachScope::offline;
    std::uint32_t domestic_reached = 0;
    std::uint32_t domestic_total = 0;
    std::uint32_t international_reached = 0;
    std::uint32_t international_total = 0;
    // International sites not reached for a reason that points at the network (DNS poisoning,
    // blocked addresses, TLS or HTTP interference), not at the site itself.
    std::uint32_t international_failed = 0;
    friend bool operator==(const ReachSummary&, const ReachSummary&) = default;
};

struct SpeedMeasure {
    std::optional<double> idle_ms;
    std::optional<PingStats> loaded;
    double download_mbps = 0.0;
    double upload_mbps = 0.0;
    friend bool operator==(const SpeedMeasure&, const SpeedMeasure&) = default;
};

struct TargetSummary {
    std::string id;
    std::string label;
    std::optional<PingStats> stats;
    friend bool operator==(const TargetSummary&, const TargetSummary&) = default;
};

struct Measurement {
    std::vector<CheckOutcome> checks;
    PlatformSnapshot platform;
    std::string interface_name;
    std::string ping_mode = "icmp";
    LinkKind link = LinkKind::unknown;
    bool connected = false;
    std::optional<std::string> local_ip;
    bool ipv6_only = false;
    bool cellular = false;
    std::optional<IpAddress> router_ip;
    bool router_via_vpn = false;
    std::optional<PingStats> router;
    std::optional<std::string> router_method;
    std::optional<PingStats> internet;
    std::optional<PingStats> internet_2;
    std::vector<TcpProbe> tcp_443;
    std::optional<std::uint32_t> ipv4_connect_ms;
    bool ping_filtered = false;
    bool tcp_answered_locally = false;
    std::optional<ProxyReport> proxy;
    std::optional<NetworkGeoInfo> public_info; // "public"
    std::optional<TargetSummary> target;
    std::optional<LoginProbe> login;
    std::optional<std::int64_t> clock_skew_s;
    std::optional<DnsMeasure> dns;
    std::optional<Ipv6State> ipv6;
    std::optional<bool> aaaa_resolves;
    std::optional<VpnChecks> vpn_checks;
    std::optional<MtuResult> mtu;
    std::vector<PathHop> path;
    bool path_reached = false;
    std::optional<ReachSummary> reach;
    // The reach check's lookups of its control sites through the system resolver, domestic then
    // international (an address needs none), weighed by the DNS rules beside the dns check's own;
    // asked again when the first ask ran out of time.
    std::vector<OsLookup> site_lookups;
    std::uint32_t untrusted_certs = 0;
    std::optional<SpeedMeasure> speed;
    std::optional<VessaError> speed_error;
};

// Whether the diagnosis runs over a mobile connection.
bool is_mobile_link(const Measurement& measurement);

// Whether a site check's certificate counts as untrusted: its chain leads to no trusted root
// (unknown_issuer, which covers self-signed certificates), the mark of a TLS-inspecting middlebox.
// An expired, not yet valid, misnamed or revoked certificate is the site's own fault, and "other"
// says nothing about who signed it.
bool is_untrusted_certificate(const std::optional<tlsinspect::CertIssue>& issue);

// Whether anything on the internet answered: a TCP connect to port 443 (connected or refused) or
// an answered internet series.
bool any_answer(const Measurement& measurement);

} // namespace vessa::diagnosis
