#include "core/localhop/classify_hop.hpp"

namespace vessa::localhop {

std::string_view hop_role_name(HopRole role)
{
    switch (role) {
    case HopRole::router: return "router";
    case HopRole::provider: return "provider";
    case HopRole::home: return "home";
    case HopRole::silent: return "silent";
    case HopRole::unknown: break;
    }
    return "unknown";
}

bool is_private(Ipv4Address address)
{
    const auto octets = address.to_bytes();
    return is_private_ipv4(octets[0], octets[1]);
}

bool is_shared(Ipv4Address address)
{
    const auto octets = address.to_bytes();
    return octets[0] == 100 && octets[1] >= 64 && octets[1] <= 127;
}

bool is_public(Ipv4Address address)
{
    return !is_private(address) && !is_shared(address);
}

bool same_subnet24(Ipv4Address a, Ipv4Address b)
{
    return (a.to_uint() >> 8) == (b.to_uint() >> 8);
}

HopClass classify_hop(const HopEvidence& e)
{
    if (e.hop == e.router || (e.upnp_wan && e.hop == *e.upnp_wan)) {
        return {HopRole::router, "router_itself"};
    }
    if (is_shared(e.hop)) {
        return {HopRole::provider, "cgnat"};
    }
    if (!is_private(e.hop)) {
        return {HopRole::provider, "public"};
    }
    if (!e.hop_rtt_ms && !e.web) {
        return {HopRole::silent, "no_answer"};
    }
    if (e.upnp_wan && is_private(*e.upnp_wan) && same_subnet24(*e.upnp_wan, e.hop)) {
        return {HopRole::home, "wan_subnet"};
    }
    if (e.same_page) {
        return {HopRole::router, "same_page"};
    }
    if (!e.on_path && !e.router_rtt_ms) {
        return {HopRole::unknown, "router_silent"};
    }
    // Only for guessed addresses: the walk has already shown that a hop on the path lies beyond
    // the router, whatever TTL its replies carry.
    if (!e.on_path && e.hop_reply_ttl && e.router_reply_ttl && *e.hop_reply_ttl == *e.router_reply_ttl) {
        return {HopRole::router, "same_reply_ttl"};
    }
    if (e.hop_rtt_ms && e.router_rtt_ms && *e.hop_rtt_ms - *e.router_rtt_ms > kFarThresholdMs) {
        return {HopRole::provider, "far"};
    }
    if (e.web) {
        return {HopRole::home, "web_page"};
    }
    if ((e.hop.to_uint() >> 16) == ((192u << 8) | 168u)) {
        return {HopRole::home, "home_range"};
    }
    return {HopRole::provider, "no_evidence"};
}

} // namespace vessa::localhop
