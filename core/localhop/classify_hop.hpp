// Giving one address between the home router and the provider a role, from how it answered
// pings, whether it serves a web page, and what UPnP said about the gateway.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/common/address.hpp"

namespace vessa::localhop {

// A hop whose round trip exceeds the router's by more than this lies outside the home.
inline constexpr double kFarThresholdMs = 15.0;

struct HopEvidence {
    std::optional<double> router_rtt_ms;
    std::optional<double> hop_rtt_ms;
    Ipv4Address hop;
    Ipv4Address router;
    std::optional<std::uint8_t> hop_reply_ttl;
    std::optional<std::uint8_t> router_reply_ttl;
    bool web = false;       // port 80 or 443 of the hop is open
    bool same_page = false; // the hop serves the router's own page
    std::optional<Ipv4Address> upnp_wan;
    bool on_path = false;   // met by the first-hop walk rather than guessed
};

// "router": the home router under another address; "provider": the operator's network; "home": a
// further device of the home (the modem); "silent": no answer of any kind; "unknown".
enum class HopRole : std::uint8_t { router, provider, home, silent, unknown };

std::string_view hop_role_name(HopRole role);

struct HopClass {
    HopRole role = HopRole::unknown;
    // One of "router_itself", "cgnat", "public", "no_answer", "wan_subnet", "same_page",
    // "router_silent", "same_reply_ttl", "far", "web_page", "home_range", "no_evidence".
    std::string_view evidence;

    friend bool operator==(const HopClass&, const HopClass&) = default;
};

HopClass classify_hop(const HopEvidence& evidence);

// 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16.
bool is_private(Ipv4Address address);
// 100.64.0.0/10, the carrier-grade NAT range.
bool is_shared(Ipv4Address address);
// Neither private nor shared.
bool is_public(Ipv4Address address);
// The first three octets are equal.
bool same_subnet24(Ipv4Address a, Ipv4Address b);

} // namespace vessa::localhop
