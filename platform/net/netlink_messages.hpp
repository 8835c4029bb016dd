// Reading the kernel's rtnetlink dump answers (links, addresses, routes, neighbours) into plain records. Kept
// apart from the socket so that it can be fed any bytes: it stops at the first malformed message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/ip_address.hpp"

namespace vessa::platform {

struct NetlinkLink {
    std::uint32_t index = 0;
    std::string name;
    std::uint16_t hardware_type = 0; // ARPHRD_*
    std::uint32_t flags = 0;         // IFF_*
    std::string kind;                // the link driver's kind: "veth", "bridge", "macvlan", "tun", ...
    std::string alias;               // the user's name for it; empty when none
};

struct NetlinkAddress {
    std::uint32_t index = 0;
    IpAddress address;
    std::uint8_t prefix_length = 0;
    std::uint32_t flags = 0; // IFA_F_*
};

struct NetlinkRoute {
    std::uint32_t table = 0;
    std::uint8_t destination_length = 0;
    std::uint8_t type = 0; // RTN_*
    std::optional<IpAddress> destination;
    std::optional<IpAddress> gateway;
    std::uint32_t output_index = 0;
    std::uint32_t priority = 0;
};

// One entry of the kernel's neighbour table (ARP for IPv4).
struct NetlinkNeighbour {
    std::uint32_t index = 0;
    IpAddress address;
    std::uint16_t state = 0;        // NUD_*
    bool has_link_address = false;  // the entry carries the neighbour's hardware address
    // How long ago the neighbour last proved it is there (an answer to address resolution, or an
    // upper layer's confirmation), in clock ticks (sysconf(_SC_CLK_TCK) a second); absent when the
    // entry carries no cache information.
    std::optional<std::uint32_t> confirmed_ticks_ago;
};

// Each parser reads the messages of one dump answer and skips other message types; NLMSG_DONE
// ends the reading, and so does a truncated or malformed message.
std::vector<NetlinkLink> parse_links(std::span<const std::uint8_t> bytes);
std::vector<NetlinkAddress> parse_addresses(std::span<const std::uint8_t> bytes);
std::vector<NetlinkRoute> parse_routes(std::span<const std::uint8_t> bytes);
std::vector<NetlinkNeighbour> parse_neighbours(std::span<const std::uint8_t> bytes);

} // namespace vessa::platform
