// The CDN trace endpoint's answer: plain text, one key=value pair per line.
#pragma once

#include <optional>
#include <string_view>

#include "core/publicip/network_geo_info.hpp"

namespace vessa {

// The value of the first line that starts with `key` immediately followed by "=", trimmed of
// white space (`body` is valid UTF-8); lines end at a line feed, with a carriage return before it dropped.
std::optional<std::string_view> trace_value(std::string_view body, std::string_view key);

// {ip, "", "", "", country} from the "ip" and "loc" lines; none without an "ip" line or when its
// value is not an address. A missing "loc" or the code "XX" (unknown) leaves the country empty.
std::optional<NetworkGeoInfo> parse_trace(std::string_view body);

} // namespace vessa
