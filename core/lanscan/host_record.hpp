// What the LAN scan knows of one address (HostRecord, never sent) and what the page is shown for it
// (Device, the "device" message).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/common/address.hpp"
#include "core/json/json.hpp"
#include "core/mdns/mdns_info.hpp"
#include "core/upnp/device_description.hpp"

namespace vessa::lanscan {

inline constexpr std::size_t kMaxSsdpTypes = 12;

struct HostRecord {
    std::optional<double> icmp_ms;   // the lowest echo time
    std::optional<double> tcp_ms;    // the lowest time of a connect that got any answer
    std::optional<mdns::MdnsInfo> mdns;
    std::optional<std::string> netbios_name;
    std::optional<std::string> workgroup;
    std::optional<std::string> ssdp_server;  // the first server header seen
    std::optional<upnp::DeviceDescription> description;
    std::optional<std::string> rdns_name;
    std::set<std::uint16_t> open_ports;
    std::set<std::string> ssdp_types;        // at most 12
    bool ssdp_seen = false;
    // The kernel resolved the address's hardware address on the scanned link during the scan
    // (it answered ARP), although it may answer nothing else.
    bool neighbour_seen = false;

    // Echo, connect, mDNS, NetBIOS, description, SSDP or ARP answer: the host is there. A name,
    // workgroup, server header, ports or types alone are no evidence.
    bool has_evidence() const;
};

struct Device {
    std::string ip;
    std::optional<std::string> name;
    std::optional<std::string> nameSource; // "mdns", "netbios", "ssdp", "rdns"
    std::string kind;
    std::optional<std::string> vendor;
    std::optional<std::string> model;
    std::optional<std::string> workgroup;
    std::vector<std::uint16_t> ports;
    std::vector<std::string> services;
    std::optional<double> ms;
    bool isSelf = false;
    bool isGateway = false;

    // The twelve keys in order, absent values as null, after `event`: "device".
    json::Json to_message() const;
    friend bool operator==(const Device&, const Device&) = default;
};

} // namespace vessa::lanscan
