// A few echoes to one address, as the local-hop analysis measures a hop: the smallest round trip
// and the TTL of the last echo reply. Echoes go through the system echo on the blocking pool; an
// echo that cannot be attempted there goes through the program's ICMP socket client instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::pathreport {

inline constexpr std::chrono::milliseconds kHopEchoTimeout{800};
inline constexpr std::chrono::milliseconds kHopEchoPause{120};
inline constexpr std::uint16_t kHopEchoPayload = 32;
// The identifier of echoes sent through the ICMP socket client.
inline constexpr std::uint16_t kHopFallbackIdentifier = 0x5653;

struct HopProbe {
    std::optional<double> rtt_ms;          // smallest round trip; nothing when no echo was answered
    std::optional<std::uint8_t> reply_ttl; // of the last echo reply through the system echo

    friend bool operator==(const HopProbe&, const HopProbe&) = default;
};

// `count` echoes (1 to 255; 0 counts as 1) one after another, 120 ms apart.
boost::asio::awaitable<HopProbe> probe_hop(const state::EngineState& state, Ipv4Address address, std::uint8_t count);

} // namespace vessa::pathreport
