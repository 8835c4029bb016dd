// NetBIOS node-status queries and answers (UDP 137): how the LAN scan asks every address for its
// computer name and workgroup. The answer reader takes datagrams from anyone on the network and
// keeps to the bytes it was given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/common/address.hpp"

namespace vessa::lanscan {

inline constexpr std::uint16_t kNetbiosPort = 137;

struct NodeStatusEntry {
    std::string name; // printable ASCII, trimmed
    bool group = false;
    std::uint8_t suffix = 0;
};

struct NetbiosNames {
    std::string name;
    std::optional<std::string> workgroup;
};

// The 50-byte wildcard node-status query for `address`; its ID is the address's last two octets.
std::array<std::uint8_t, 50> netbios_query(const Ipv4Address& address);

// The name table of an answer from `sender`, or nothing when the answer is not one to our query
// (short, wrong ID, not a response, another record type, a table that runs past the end).
std::optional<std::vector<NodeStatusEntry>> parse_node_status(std::span<const std::uint8_t> datagram,
    const Ipv4Address& sender);

// The name of the first unique entry with that suffix.
std::optional<std::string> netbios_pick_name(const std::vector<NodeStatusEntry>& entries, std::uint8_t suffix);

// The computer name (suffix 00, else 20) and the workgroup (the first group entry with suffix 00).
std::optional<NetbiosNames> netbios_names(const std::vector<NodeStatusEntry>& entries);

} // namespace vessa::lanscan
