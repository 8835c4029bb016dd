#include "core/dns/name_servers.hpp"

#include "core/net/source_address.hpp"
#include "core/resolvers/resolver_test_set.hpp"

namespace vessa {

namespace {

IpAddress unspecified_like(const IpAddress& address)
{
    return address.is_v4() ? IpAddress(Ipv4Address::any()) : IpAddress(Ipv6Address::any());
}

} // namespace

std::vector<NameServer> name_servers_for(const std::vector<IpAddress>& addresses)
{
    std::vector<NameServer> servers;
    servers.reserve(addresses.size());
    for (const auto& address : addresses) {
        servers.push_back(NameServer{address, 53, unspecified_like(address)});
    }
    return servers;
}

void attach_local_addresses(std::vector<NameServer>& servers)
{
    for (auto& server : servers) {
        server.source = net::local_address_for(server.address).address();
    }
}

std::vector<NameServer> fallback_name_servers()
{
    std::vector<IpAddress> addresses;
    for (const char* text : {"1.1.1.1", "8.8.8.8"}) {
        if (auto address = parse_ip(text)) {
            addresses.push_back(*address);
        }
    }
    return name_servers_for(addresses);
}

std::optional<std::vector<IpAddress>> read_system_name_servers()
{
    // An empty list means the file could not be read or names no server; a resolver over no
    // server could answer nothing, so both count as an unreadable configuration.
    auto servers = resolvers::system_dns_servers();
    if (servers.empty()) {
        return std::nullopt;
    }
    return servers;
}

} // namespace vessa
