// The DNS interception probe: a question to an address no real server holds (any answer means a
// device on the path answers every DNS question itself), each resolver asked who it is, and the
// interceptor asked where its own queries leave from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/dnsintercept/interception_records.hpp"

namespace vessa::dnsintercept {

// The range list is a few kilobytes; a body beyond this is not one.
inline constexpr std::size_t kMaxRangeBody = 256 * 1024;

// Where the probe asks; the defaults are the real ones, tests point them into the lab.
struct ProbeTargets {
    IpAddress unrouted = *parse_ip("192.0.2.53");
    std::uint16_t dns_port = 53;
    // DNS-over-HTTPS JSON endpoints for Google's address ranges, tried in order.
    std::vector<std::string> range_endpoints = {
        "https://cloudflare-dns.com/dns-query?name=locations.publicdns.goog&type=TXT",
        "https://1.1.1.1/dns-query?name=locations.publicdns.goog&type=TXT",
    };
    // How long each of those requests may take, its name's lookup included.
    long request_limit_ms = 6'000;
};

// Every token containing "/" of the endpoints' TXT data; none when no endpoint gives one.
// Blocking (HTTP, `request_limit_ms` per request).
std::optional<std::vector<std::string>> fetch_google_address_list(const ProbeTargets& targets = {});

// The tokens of the TXT data texts that contain a "/", in order.
std::vector<std::string> range_tokens(const std::vector<std::string>& data_texts);

// One resolver's identity.
boost::asio::awaitable<ServerIdentity> check_server_identity(resolvers::DnsServer server,
    std::optional<std::vector<std::string>> google_ranges, std::uint16_t port = 53);

boost::asio::awaitable<InterceptionReport> check_dns_interception(std::vector<resolvers::DnsServer> servers,
    ProbeTargets targets = {});

} // namespace vessa::dnsintercept
