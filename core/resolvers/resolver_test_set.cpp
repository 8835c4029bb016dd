#include "core/resolvers/resolver_test_set.hpp"

#include <algorithm>
#include <array>

#include "platform/net/resolv_conf.hpp"

namespace vessa::resolvers {

namespace {

struct PublicResolver {
    const char* name;
    std::array<std::uint8_t, 4> address;
};

constexpr PublicResolver kPublicResolvers[] = {
    {"Cloudflare", {1, 1, 1, 1}},
    {"Google", {8, 8, 8, 8}},
    {"Quad9", {9, 9, 9, 9}},
    {"OpenDNS", {208, 67, 222, 222}},
};

bool listed(const std::vector<DnsServer>& servers, const IpAddress& address)
{
    return std::ranges::any_of(servers, [&](const DnsServer& server) { return server.address == address; });
}

} // namespace

std::vector<IpAddress> system_dns_servers()
{
    auto configured = platform::read_system_name_servers();
    std::vector<IpAddress> servers;
    if (!configured) {
        return servers;
    }
    for (const auto& server : *configured) {
        if (std::ranges::find(servers, server) == servers.end()) {
            servers.push_back(server);
        }
    }
    return servers;
}

std::optional<IpAddress> router_address(const net::NetworkInterfaceInfo& info)
{
    auto gateway = parse_ip(info.gateway_ip);
    if (!gateway || gateway->is_unspecified()) {
        return std::nullopt;
    }
    return gateway;
}

std::vector<DnsServer> resolver_test_set(std::span<const IpAddress> system_servers,
                                         const std::optional<IpAddress>& gateway)
{
    std::vector<DnsServer> servers;
    for (const auto& address : system_servers) {
        servers.push_back({"This device's DNS", address, DnsServerKind::system});
    }
    if (gateway && std::ranges::find(system_servers, *gateway) == system_servers.end()) {
        servers.push_back({"Router", *gateway, DnsServerKind::router});
    }
    for (const auto& resolver : kPublicResolvers) {
        const IpAddress address(Ipv4Address(resolver.address));
        if (!listed(servers, address)) {
            servers.push_back({resolver.name, address, DnsServerKind::public_resolver});
        }
    }
    return servers;
}

} // namespace vessa::resolvers
