// The URLs HTTP timing fetches: http and https URLs parsed and resolved the way browsers do
// (trimming, back slashes as slashes, dot segments, percent-encoding, default ports dropped), with
// international domain names turned into their ASCII form through IDNA (libidn2, UTS #46 mapping)
// and IPv4 hosts in any of the number forms browsers accept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vessa::net {

struct WebUrl {
    std::string scheme;   // "http" or "https"
    std::string userinfo; // "user:password" as written (percent-encoded), may be empty
    std::string host;     // ASCII domain, dotted IPv4, or IPv6 in brackets
    std::optional<std::uint16_t> port; // none for the scheme's default
    std::string path;     // starts with "/"
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    std::uint16_t effective_port() const;
    // The host without brackets, as the connection and the TLS server name need it.
    std::string bare_host() const;
    bool host_is_domain() const;
    // scheme://[userinfo@]host[:port]path[?query][#fragment]
    std::string text() const;

    friend bool operator==(const WebUrl&, const WebUrl&) = default;
};

// An absolute http or https URL; nothing for any other scheme, a missing host or a parse error.
std::optional<WebUrl> parse_web_url(std::string_view input);

// `reference` (absolute, scheme-relative, path-absolute, relative, query or fragment only)
// resolved against `base`; nothing when it does not parse or names a scheme other than http(s).
std::optional<WebUrl> resolve_web_url(const WebUrl& base, std::string_view reference);

} // namespace vessa::net
