// Finding the public address of the current network from a CDN's trace endpoint over HTTPS.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/publicip/network_geo_info.hpp"

namespace vessa {

// Tried in this order: the trace path on the CDN's resolver address, then on its host name.
inline const std::vector<std::string> kTraceUrls = {
    "https://1.1.1.1/cdn-cgi/trace",
    "https://one.one.one.one/cdn-cgi/trace",
};

// The proxy address for libcurl: "socks5h://host:port" for SOCKS (names resolved by the proxy),
// "http://host:port" otherwise; an IPv6 host gets square brackets.
std::string proxy_url(const ProxyEndpoint& proxy);

// Where a lookup without a proxy of its own goes: through the proxy environment variables, or
// straight to the endpoint (measurements that must see this network's own address).
enum class WithoutProxy : std::uint8_t { environment, direct };

// One GET of `url` with a 5 s limit, through `proxy` or else as `without` says (the environment
// variables are https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY, no_proxy, NO_PROXY), trusting the
// system's trust anchors: the trace record, or the error text of this attempt. Blocking.
std::expected<NetworkGeoInfo, std::string> fetch_trace(const std::string& url, const std::optional<ProxyEndpoint>& proxy,
                                                       WithoutProxy without = WithoutProxy::environment);

// Both URLs in turn: the first record found (with `isp` empty), else the last attempt's error
// text. Runs on the blocking pool.
boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> lookup_public_ip(
    std::optional<ProxyEndpoint> proxy = std::nullopt, WithoutProxy without = WithoutProxy::environment);

} // namespace vessa
