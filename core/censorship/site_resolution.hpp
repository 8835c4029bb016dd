// The two independent roads a site check takes to a site's addresses: the operating system's
// resolver (the path local DNS interference acts on), and DNS over HTTPS to two public resolvers'
// JSON endpoints, which a local resolver cannot rewrite.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/censorship/site_report.hpp"
#include "core/dohjson/doh_json.hpp"

namespace vessa::censorship {

inline constexpr std::chrono::milliseconds kFirstSystemLookupLimit{5'000};
inline constexpr std::chrono::milliseconds kSecondSystemLookupLimit{9'000};
inline constexpr long kDohRequestLimitMs = 6'000;
inline constexpr long kDohRedirectLimit = 10;
// A DNS JSON answer for one name is a few hundred bytes; anything past this is not one.
inline constexpr std::size_t kDohBodyCap = 64 * 1024;

// The JSON DNS-over-HTTPS endpoints, asked in this order until one answers.
inline constexpr std::array<std::string_view, 4> kDohEndpoints = {
    "https://cloudflare-dns.com/dns-query",
    "https://1.1.1.1/dns-query",
    "https://dns.google/resolve",
    "https://8.8.8.8/resolve",
};

// One lookup through the system resolver (both families, port 443) that stops waiting at `limit`;
// `ms` is left 0. An IP literal is answered as itself.
boost::asio::awaitable<SystemDnsStep> system_lookup(std::string host, std::chrono::milliseconds limit);

// A lookup limited to 5 s, and after a time-out one more limited to 9 s; `ms` covers both.
boost::asio::awaitable<SystemDnsStep> system_dns_step(std::string host);

// The A records of `host` from the endpoints in order; the first answer with DNS status 0 or 3
// ends the lookup. Each request goes through the environment's proxy when one is set, follows up
// to 10 redirects that stay on HTTPS, trusts the program's own anchors and has 6 s.
boost::asio::awaitable<DohStep> doh_lookup(std::string host);

// The `data` of the type-1 records that are strict IPv4 or IPv6 address texts, unchanged, in order.
std::vector<std::string> doh_addresses(std::vector<dohjson::DohAnswer> records);

// The label of an endpoint: the text between "//" and the next "/".
std::string doh_endpoint_label(std::string_view endpoint);

} // namespace vessa::censorship
