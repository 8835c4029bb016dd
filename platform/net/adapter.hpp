// What the operating system says about its network adapters, as plain data: the platform's adapter
// reader fills it, and the interface snapshot and the source-address table are built from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/ip_address.hpp"

namespace vessa::net {

struct InterfaceAddress {
    IpAddress address;
    std::uint8_t prefix_length = 0;

    friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

struct Adapter {
    std::uint32_t index = 0;
    std::string system_name;   // "eth0"
    std::string friendly_name; // the name the user gave it (its alias); empty when none
    std::string description;   // the hardware or driver behind it; empty when unknown
    // One of the adapter type names the interface snapshot understands: "Ethernet",
    // "Wireless80211", "Loopback", "Tunnel", "Ppp", "Wwanpp", "Slip", "Atm",
    // "HighPerformanceSerialBus" or "Unknown".
    std::string type_name = "Unknown";
    bool up = false;
    std::vector<InterfaceAddress> ipv4; // in the system's order
    std::vector<InterfaceAddress> ipv6;
    std::optional<IpAddress> gateway;   // the next hop of its default route, IPv4 preferred
    std::optional<std::uint32_t> link_speed_mbps;

    friend bool operator==(const Adapter&, const Adapter&) = default;
};

struct AdapterSnapshot {
    std::vector<Adapter> adapters; // in the system's adapter order
    // The adapter holding the address the system would use to reach the internet.
    std::optional<std::size_t> default_adapter;

    const Adapter* default_one() const
    {
        return default_adapter && *default_adapter < adapters.size() ? &adapters[*default_adapter] : nullptr;
    }
};

} // namespace vessa::net
