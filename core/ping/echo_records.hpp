// The records that echo probes take and give: the options of one echo and one traceroute hop,
// each with its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa {

// Options of one echo (`options` of a manual ping); an absent value means the echo's own
// default. Read from an object only, keys `size`, `ttl`, `dontFragment`, `timeoutMs`; null for
// `size`, `ttl` or `timeoutMs` means absent, unknown keys are ignored.
struct PingOptions {
    std::optional<std::uint16_t> size;
    std::optional<std::uint8_t> ttl;
    bool dont_fragment = false;
    std::optional<std::uint32_t> timeout_ms;

    static json::Decoded<PingOptions> from_json(const json::Json& value);

    friend bool operator==(const PingOptions&, const PingOptions&) = default;
};

// One TTL of a traceroute: the TTL sent, who answered (nothing for a silent hop), the answer's
// round trip in whole milliseconds, and whether the destination itself answered.
// JSON: `ttl`, `ip` (null when silent), `rttMs` (null when silent), `reached`; always all four.
struct TracerouteHop {
    std::uint8_t ttl = 0;
    std::optional<std::string> ip;
    std::optional<double> rtt_ms;
    bool reached = false;

    json::Json to_json() const;

    friend bool operator==(const TracerouteHop&, const TracerouteHop&) = default;
};

} // namespace vessa
