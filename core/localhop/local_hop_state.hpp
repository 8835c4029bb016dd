// What the local-hop analysis keeps about the current network: the device found between the home
// router and the provider (the modem), the gateway's WAN address and link state learned over
// UPnP, and the bookkeeping the monitor tick uses to pace runs. One per current network; the tick
// resets it whenever the network key changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/common/address.hpp"
#include "core/common/clock.hpp"

namespace vessa::net {
struct NetworkInterfaceInfo;
}

namespace vessa::localhop {

// The device found between the router and the provider.
struct ModemCandidate {
    std::string address;                  // dotted IPv4
    std::optional<std::string> name;      // its page title, only when it holds a vendor word
    std::string evidence;                 // "wan_subnet", "web_page" or "home_range"
    std::optional<std::uint8_t> path_ttl; // where the first-hop walk met it; absent for a guessed address
    bool web = false;                     // port 80 or 443 accepted a connection

    friend bool operator==(const ModemCandidate&, const ModemCandidate&) = default;
};

struct LocalHopResult {
    std::optional<ModemCandidate> modem;
    // The walk met a public hop or got an echo reply from a reference address.
    bool reached_public = false;

    friend bool operator==(const LocalHopResult&, const LocalHopResult&) = default;
};

// The gateway's WAN address as UPnP told it: not asked yet, asked without an (IPv4) answer, or an
// address. Learned once per network.
struct UpnpWan {
    bool discovered = false;
    std::optional<Ipv4Address> address;

    static UpnpWan undiscovered() { return {}; }
    static UpnpWan found(std::optional<Ipv4Address> address) { return {true, address}; }

    friend bool operator==(const UpnpWan&, const UpnpWan&) = default;
};

enum class LinkState : std::uint8_t { unknown, up, down };

struct LocalHopState {
    std::string key;                       // network key of the network this state belongs to
    std::optional<LocalHopResult> result;  // outcome of the last run that finished for this key
    std::optional<Instant> last_run;       // when the last run was started
    std::optional<Instant> last_hourly;    // when the last run that may probe candidates was started
    std::optional<Instant> last_link_check;// when the last link check started; cleared when the modem is not silent
    std::uint32_t modem_misses = 0;        // consecutive ticks without a modem answer (saturating)
    bool running = false;                  // a run is in flight
    bool modem_answered = false;           // the current modem has answered at least once
    UpnpWan upnp_wan;
    LinkState link = LinkState::unknown;

    friend bool operator==(const LocalHopState&, const LocalHopState&) = default;
};

// The state of a network the tick has just switched to: everything at its start value, the key
// set (empty for a network the analysis does not serve).
LocalHopState reset_local_hop(std::string key);

// gatewayIp "|" localIp "|" the network id ("-" when absent, "#" and the number otherwise). Only
// ever compared for equality within the process.
std::string network_key(const net::NetworkInterfaceInfo& info);

} // namespace vessa::localhop
