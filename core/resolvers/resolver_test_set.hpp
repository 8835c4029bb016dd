// The machine's own resolvers and the list of resolvers the diagnosis, the DNS interception test
// and the site check compare: the system's, the router, then four public ones.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/net/network_interface.hpp"
#include "core/resolvers/dns_server.hpp"

namespace vessa::resolvers {

// The system's configured DNS servers in configuration order, each once; empty when the
// configuration cannot be read. Blocking (reads files).
std::vector<IpAddress> system_dns_servers();

// The router to test as a resolver: the snapshot's gateway, when it is an address other than the
// unspecified one.
std::optional<IpAddress> router_address(const net::NetworkInterfaceInfo& info);

// One "This device's DNS" per system server, "Router" unless already listed, then Cloudflare,
// Google, Quad9 and OpenDNS, each unless its address is already listed.
std::vector<DnsServer> resolver_test_set(std::span<const IpAddress> system_servers,
                                         const std::optional<IpAddress>& gateway);

} // namespace vessa::resolvers
