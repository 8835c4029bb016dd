// The kernel's IPv4 neighbour (ARP) table: which addresses of a link answered address resolution
// lately. The LAN scan reads it while its sweep runs and after it: the sweep's own echoes make the
// kernel ask for every address of the network.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "platform/base/ip_address.hpp"

namespace vessa::platform {

// The IPv4 addresses on the interface that holds `own` whose entries are reachable, stale, delayed
// or being probed, carry a hardware address and were confirmed no more than `confirmed_within`
// ago: hosts that answered ARP lately. An entry keeps its address long after its host has left, so
// only a recent confirmation shows the host is still there. Entries the kernel gave up on, static
// ones and ones without a confirmation time are left out. Blocking (one netlink dump); the error
// text on failure.
std::expected<std::vector<Ipv4Address>, std::string> resolved_neighbours(const Ipv4Address& own,
    std::chrono::steady_clock::duration confirmed_within);

} // namespace vessa::platform
