// Which network the user is on, for the head of the censorship pages and for saved runs: the
// country and autonomous system of the public address (the embedded ASN database first, a CDN's
// meta answer otherwise), and with the address itself, the adapter and its local address.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::censorship {

inline constexpr const char* kCdnMetaUrl = "https://speed.cloudflare.com/meta";
inline constexpr const char* kCdnMetaReferer = "https://speed.cloudflare.com/";
inline constexpr long kCdnMetaLimitMs = 8'000;
inline constexpr std::size_t kCdnMetaBodyCap = 64 * 1024;

struct NetworkContext {
    std::optional<std::string> country;
    std::optional<std::uint32_t> asn;
    std::optional<std::string> as_organization;

    static json::Decoded<NetworkContext> from_json(const json::Json& value);
    friend bool operator==(const NetworkContext&, const NetworkContext&) = default;
};

struct ConnectionInfo {
    std::optional<std::string> ip;
    std::optional<std::string> country;
    std::optional<std::uint32_t> asn;
    std::optional<std::string> as_organization;
    std::optional<std::string> interface_description;
    std::optional<std::string> local_ip;

    friend bool operator==(const ConnectionInfo&, const ConnectionInfo&) = default;
};

// Every key always written, null when absent.
void to_json(json::Json& out, const NetworkContext& context);
void to_json(json::Json& out, const ConnectionInfo& info);

// Fails only when the meta request fails (the client's or the JSON reader's text).
boost::asio::awaitable<std::expected<NetworkContext, std::string>> network_context();

// Fails only when the public address lookup fails.
boost::asio::awaitable<std::expected<ConnectionInfo, std::string>> connection_info();

// The meta request itself: GET `url` with a referer, direct, 8 s. Blocking.
std::expected<NetworkContext, std::string> fetch_cdn_meta(const std::string& url = kCdnMetaUrl,
    const std::string& referer = kCdnMetaReferer);

} // namespace vessa::censorship
