// The name servers a DNS lookup asks, and where their list comes from: the system's resolver
// configuration, or the public fallback when that cannot be read.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Name servers on port 53 for the given addresses, in order.
std::vector<NameServer> name_servers_for(const std::vector<IpAddress>& addresses);

// Sets each server's source to the local address that routes to it, so that each query leaves
// from the interface that reaches that server.
void attach_local_addresses(std::vector<NameServer>& servers);

// 1.1.1.1 and 8.8.8.8: asked when the system's configuration cannot be read.
std::vector<NameServer> fallback_name_servers();

// The name servers of the system's resolver configuration in file order, each address once; none
// when the configuration cannot be read or lists no server. When the only servers are the local
// systemd-resolved stub (127.0.0.53, 127.0.0.54), the upstream servers it forwards to are read from
// its own list instead, so that lookups show what the real resolvers answer.
std::optional<std::vector<IpAddress>> read_system_name_servers();

// The same from given files (tests); `stub_upstream` is read only in the stub case above.
std::optional<std::vector<IpAddress>> read_name_servers(const std::filesystem::path& resolv_conf,
    const std::filesystem::path& stub_upstream);

// The `nameserver` lines of resolv.conf text, in order, each address once; an address with a
// scope ("fe80::1%eth0") keeps its scope.
std::vector<IpAddress> parse_resolv_conf(std::string_view text);

} // namespace vessa
