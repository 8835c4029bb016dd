// The messages of a path MTU search as the page reads them: "started", one "probe" per echo sent,
// and "done" with the report. Each message is a JSON object tagged by `event`; optional values
// are written as null, never left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/json.hpp"

namespace vessa::mtu {

// Why a search could not produce a path MTU.
enum class MtuError : std::uint8_t { cannot_resolve, ipv6_unsupported, unsupported, icmp_blocked };

// "cannot_resolve", "ipv6_unsupported", "unsupported", "icmp_blocked".
std::string_view mtu_error_name(MtuError error);

// What one don't-fragment echo showed about its size. A lost echo counts as too big when the
// range is narrowed: a router that drops oversized packets silently looks just like that.
enum class MtuProbeResult : std::uint8_t { ok, too_big, lost };

// "ok", "too_big", "lost".
std::string_view mtu_probe_result_name(MtuProbeResult result);

// The class of a path MTU: "standard" (1500 and up), "pppoe" (1492..1499), "tunnel"
// (1421..1491), "vpn" (1280..1420), "very_low" (below 1280).
std::string_view mtu_verdict(std::uint32_t path_mtu);

// The outcome of one search. JSON keys, all always written: `error`, `ip`, `pathMtu`, `exact`,
// `probes`, `verdict` (derived from `pathMtu`), `cancelled`.
struct MtuReport {
    std::optional<MtuError> error;
    // Text form of the probed address; none only when the host could not be resolved.
    std::optional<std::string> ip;
    // The largest payload that passed, plus the 28 bytes of IPv4 and ICMP header.
    std::optional<std::uint32_t> path_mtu;
    // The range was narrowed to one size and the search was not cancelled.
    bool exact = false;
    // Echoes sent, the baseline included.
    std::uint32_t probes = 0;
    bool cancelled = false;

    // A report of an error that ended the search before it found anything.
    static MtuReport failed(MtuError error, std::optional<std::string> ip, std::uint32_t probes = 0);

    json::Json to_json() const;

    friend bool operator==(const MtuReport&, const MtuReport&) = default;
};

// `ip`: the probed IPv4 address.
struct MtuStarted {
    std::string ip;
};

// `n` (this echo's number, from 1), `size` (payload + 28), `result`, `hint` (always null: the
// echo does not tell the next-hop MTU a router may have reported).
struct MtuProbe {
    std::uint32_t n = 0;
    std::uint32_t size = 0;
    MtuProbeResult result = MtuProbeResult::ok;
};

using MtuEvent = std::variant<MtuStarted, MtuProbe, MtuReport>;

// The message with `event` first, then the keys of its kind in their order.
json::Json mtu_event_json(const MtuEvent& event);

} // namespace vessa::mtu
