// The IPv4 and IPv6 test: which address families reach the internet from here and how. Five probes
// run at once (public address over either family, public IPv6 address, this computer's global
// IPv6 source address, an IPv6-only test host, the DNS64 prefix) and are condensed into one
// verdict on IPv6.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/json/json.hpp"
#include "core/publicip/network_geo_info.hpp"

namespace vessa::iptest {

// JSON keys in declared order; absent values as null.
struct IpReport {
    std::optional<std::string> public_v4;
    std::optional<std::string> public_v4_country;
    std::optional<std::string> public_v4_isp;
    std::optional<std::string> public_v6;
    std::optional<std::string> public_v6_country;
    std::optional<std::string> global_v6;
    bool aaaa = false;
    std::uint32_t aaaa_count = 0;
    std::string v6_endpoint = "no_address"; // "ok", "no_http", "connect_failed", "connect_timeout", "no_address"
    std::optional<double> v6_connect_ms;
    std::optional<std::uint16_t> v6_http_status;
    std::optional<std::string> dns64_prefix;
    std::string ipv6 = "none"; // "working", "no_route", "dns_only", "none"

    json::Json to_json() const;
};

// Probe 4's findings.
struct TestHostProbe {
    std::uint32_t aaaa_count = 0;
    std::string endpoint = "no_address";
    std::optional<double> connect_ms;
    std::optional<std::uint16_t> http_status;
};

// Where the probes go; the lab replaces them.
struct IpTestTargets {
    // Reachable only over IPv6: the CDN's public resolver address.
    std::string v6_trace_url = "https://[2606:4700:4700::1111]/cdn-cgi/trace";
    IpAddress v6_route_probe = boost::asio::ip::make_address("2606:4700:4700::1111");
    // A well-known name with IPv6 addresses only, answering HTTP on port 80.
    std::string test_host = "ipv6.google.com";
};

// The DNS64 prefix (RFC 7050) shown by the answers for ipv4only.arpa: the first IPv6 address whose
// last 32 bits are 192.0.0.170 or 192.0.0.171, those bits zeroed, "/96" appended.
std::optional<std::string> dns64_prefix_of(const std::vector<IpAddress>& answers);

// Whether an address is IPv6 global unicast (2000::/3).
bool is_global_v6(const IpAddress& address);

// Milliseconds with one decimal, halves away from zero.
double tenth_ms(std::chrono::steady_clock::duration elapsed);

// The report from the probes' results; the verdict follows the first rule that applies.
IpReport build_ip_report(const std::optional<NetworkGeoInfo>& public_any, const std::optional<NetworkGeoInfo>& public_v6,
                         const std::optional<std::string>& global_v6, const TestHostProbe& host,
                         const std::optional<std::string>& dns64_prefix);

boost::asio::awaitable<IpReport> ip_test(IpTestTargets targets);

// The command tool_ip_test.
boost::asio::awaitable<IpReport> tool_ip_test();

} // namespace vessa::iptest
