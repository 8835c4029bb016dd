// The name servers a DNS lookup asks, and where their list comes from: the system's resolver
// configuration, or the public fallback when that cannot be read.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/common/address.hpp"

namespace vessa {

// One name server as a lookup uses it. Each is asked over UDP, and over TCP when the UDP answer
// is truncated.
struct NameServer {
    IpAddress address;
    std::uint16_t port = 53;
    // The local address queries leave from; unspecified lets the system choose.
    IpAddress source;

    friend bool operator==(const NameServer&, const NameServer&) = default;
};

// Name servers on port 53 for the given addresses, in order, with unspecified sources.
std::vector<NameServer> name_servers_for(const std::vector<IpAddress>& addresses);

// Sets each server's source to `local_address_for` of its address, so that each query leaves from
// the interface that routes to that server.
void attach_local_addresses(std::vector<NameServer>& servers);

// 1.1.1.1 and 8.8.8.8: asked when the system's configuration cannot be read.
std::vector<NameServer> fallback_name_servers();

// The system's name servers (resolv.conf, or the upstream servers behind the systemd-resolved
// stub), each address once; none when the configuration cannot be read or names no server.
std::optional<std::vector<IpAddress>> read_system_name_servers();

} // namespace vessa
