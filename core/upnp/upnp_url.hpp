// URLs of UPnP devices: description locations from SSDP answers and control URLs from
// descriptions, both outside input. Parsing and relative resolution follow RFC 3986 (libcurl's
// URL parser does the work).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vessa::upnp {

struct ParsedUrl {
    std::string text;   // the normalised URL
    std::string scheme; // lower case
    std::string host;   // as written, normalised (an IPv6 literal keeps its brackets)
    std::uint16_t port = 0; // the given port, else the scheme's default
    std::string target; // path and query, as sent in a request line

    friend bool operator==(const ParsedUrl&, const ParsedUrl&) = default;
};

// Nothing when `text` is not an absolute URL.
std::optional<ParsedUrl> parse_url(std::string_view text);

// `control` resolved against the description URL, kept only when it is plain "http" to the same
// host and port as the description: a device may only have us call itself.
std::optional<ParsedUrl> resolve_control_url(std::string_view description_url, std::string_view control);

} // namespace vessa::upnp
