#include "core/dns/name_servers.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <net/if.h>

#include "core/dns/local_source.hpp"

namespace vessa {

namespace {

constexpr const char* kResolvConf = "/etc/resolv.conf";
constexpr const char* kResolvedUpstream = "/run/systemd/resolve/resolv.conf";

std::optional<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

std::optional<IpAddress> parse_server_address(std::string_view text)
{
    const auto percent = text.find('%');
    if (percent == std::string_view::npos) {
        return parse_ip(text);
    }
    auto address = parse_ip(text.substr(0, percent));
    if (!address || !address->is_v6()) {
        return std::nullopt;
    }
    const std::string scope(text.substr(percent + 1));
    unsigned long scope_id = if_nametoindex(scope.c_str());
    if (scope_id == 0 && !scope.empty() && std::ranges::all_of(scope, [](char c) { return c >= '0' && c <= '9'; })) {
        scope_id = std::stoul(scope);
    }
    auto v6 = address->to_v6();
    v6.scope_id(static_cast<unsigned int>(scope_id));
    return IpAddress(v6);
}

bool is_resolved_stub(const IpAddress& address)
{
    return address == IpAddress(Ipv4Address({127, 0, 0, 53})) || address == IpAddress(Ipv4Address({127, 0, 0, 54}));
}

} // namespace

std::vector<NameServer> name_servers_for(const std::vector<IpAddress>& addresses)
{
    std::vector<NameServer> servers;
    for (const auto& address : addresses) {
        servers.push_back(NameServer{address, 53, address.is_v4() ? IpAddress(Ipv4Address::any()) : IpAddress(Ipv6Address::any())});
    }
    return servers;
}

void attach_local_addresses(std::vector<NameServer>& servers)
{
    for (auto& server : servers) {
        server.source = local_source_for(server.address);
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

std::vector<IpAddress> parse_resolv_conf(std::string_view text)
{
    std::vector<IpAddress> servers;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string value;
        if (!(words >> keyword) || keyword != "nameserver" || !(words >> value)) {
            continue;
        }
        auto address = parse_server_address(value);
        if (address && std::ranges::find(servers, *address) == servers.end()) {
            servers.push_back(*address);
        }
    }
    return servers;
}

std::optional<std::vector<IpAddress>> read_name_servers(const std::filesystem::path& resolv_conf,
    const std::filesystem::path& stub_upstream)
{
    const auto text = read_file(resolv_conf);
    if (!text) {
        return std::nullopt;
    }
    auto servers = parse_resolv_conf(*text);
    if (!servers.empty() && std::ranges::all_of(servers, is_resolved_stub)) {
        if (const auto upstream_text = read_file(stub_upstream)) {
            auto upstream = parse_resolv_conf(*upstream_text);
            std::erase_if(upstream, is_resolved_stub);
            if (!upstream.empty()) {
                servers = std::move(upstream);
            }
        }
    }
    if (servers.empty()) {
        return std::nullopt;
    }
    return servers;
}

std::optional<std::vector<IpAddress>> read_system_name_servers()
{
    return read_name_servers(kResolvConf, kResolvedUpstream);
}

} // namespace vessa
