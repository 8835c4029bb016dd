// The first-hop walk: TTL-limited echoes towards three public resolvers, TTL 1 to 4, to learn
// which addresses lie between the home router and the provider.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/ping/system_echo.hpp"

namespace vessa::localhop {

inline const std::array<Ipv4Address, 3> kWalkReferences = {
    boost::asio::ip::make_address_v4("1.1.1.1"),
    boost::asio::ip::make_address_v4("8.8.8.8"),
    boost::asio::ip::make_address_v4("9.9.9.9"),
};
inline constexpr std::uint8_t kWalkMaxTtl = 4;
inline constexpr std::chrono::milliseconds kWalkEchoTimeout{800};
inline constexpr std::uint16_t kWalkEchoPayload = 32;

// One TTL-limited echo that could be attempted, with the time its call took on the local
// monotonic clock (the round trip of a TTL-expired answer, which the echo itself leaves absent).
struct TtlAnswer {
    EchoOutcome outcome;
    double elapsed_ms = 0;
};

// icmp_send_echo with the walk's settings and this TTL on the blocking pool. Nothing when it
// could not be attempted or its task failed.
boost::asio::awaitable<std::optional<TtlAnswer>> spawn_ttl_echo(Ipv4Address destination, std::uint8_t ttl);

struct WalkHop {
    Ipv4Address address;
    std::uint8_t ttl = 0;
    double rtt_ms = 0;

    friend bool operator==(const WalkHop&, const WalkHop&) = default;
};

// The hop of one TTL from the answers to the three references (in reference order): the address of
// the most TTL-expired answers, the earliest on a tie, with its smallest round trip. Nothing when
// no answer is a TTL-expired one from an IPv4 address.
std::optional<WalkHop> hop_of_round(const std::vector<std::optional<TtlAnswer>>& answers, std::uint8_t ttl);

struct WalkResult {
    std::vector<WalkHop> hops; // in TTL order, the router left out
    bool reached_public = false;
};

// The walk itself: each TTL's three echoes at once, ending early at a public hop or when a
// reference answered.
boost::asio::awaitable<WalkResult> walk_first_hops(Ipv4Address router);

} // namespace vessa::localhop
