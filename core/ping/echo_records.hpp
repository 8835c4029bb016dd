// The records that echo probes take and give: the options of one echo and one traceroute hop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vessa {

// Options of one echo; an absent value means the echo's own default.
struct PingOptions {
    std::optional<std::uint16_t> size;
    std::optional<std::uint8_t> ttl;
    bool dont_fragment = false;
    std::optional<std::uint32_t> timeout_ms;

    friend bool operator==(const PingOptions&, const PingOptions&) = default;
};

// One TTL of a traceroute: the TTL sent, who answered (nothing for a silent hop), the answer's
// round trip in whole milliseconds, and whether the destination itself answered.
struct TracerouteHop {
    std::uint8_t ttl = 0;
    std::optional<std::string> ip;
    std::optional<double> rtt_ms;
    bool reached = false;

    friend bool operator==(const TracerouteHop&, const TracerouteHop&) = default;
};

} // namespace vessa
