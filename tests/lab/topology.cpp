#include "tests/lab/topology.hpp"

#include "tests/lab/lab_error.hpp"

#include <algorithm>

namespace vessa::lab {

std::string forward_drop_ruleset(const std::vector<std::string>& matches)
{
    std::string rules;
    for (const auto& match : matches) {
        rules += " " + match + " drop;";
    }
    return "table inet vessa_lab {\n"
           "  chain forward { type filter hook forward priority 0; policy accept;" + rules + " }\n"
           "}\n";
}

namespace {

template <class Items>
auto& find_named(Items& items, std::string_view name, std::string_view kind)
{
    auto found = std::ranges::find_if(items, [&](const auto& item) { return item.name == name; });
    if (found == items.end()) {
        throw LabError("no " + std::string(kind) + " named " + std::string(name) + " in the topology");
    }
    return *found;
}

// One link of the chain from the client up to the internet core: the lower node's address and the
// upper node's address on it, each in IPv4 and IPv6.
struct ChainLink {
    std::string name;
    std::string lower_node;
    std::string upper_node;
    std::string ipv4_prefix;
    std::string lower_ipv4;
    std::string upper_ipv4;
    int ipv4_length;
    std::string ipv6_prefix;
    std::string lower_ipv6;
    std::string upper_ipv6;
};

std::string with_length(const std::string& address, int length)
{
    return address + "/" + std::to_string(length);
}

struct InternetHost {
    std::string name;
    std::vector<std::string> addresses;
    std::vector<std::string> prefixes;
};

const std::vector<InternetHost>& internet_hosts()
{
    static const std::vector<InternetHost> hosts = {
        {"cloudflare", {"1.1.1.1/32", "1.0.0.1/32", "2606:4700:4700::1111/128", "2606:4700:4700::1001/128"}, {}},
        {"google", {"8.8.8.8/32", "8.8.4.4/32", "2001:4860:4860::8888/128", "2001:4860:4860::8844/128"}, {}},
        {"quad9", {"9.9.9.9/32", "149.112.112.112/32", "2620:fe::fe/128", "2620:fe::9/128"}, {}},
        {"opendns", {"208.67.222.222/32", "208.67.220.220/32", "2620:119:35::35/128", "2620:119:53::53/128"}, {}},
        {"docs", {"192.0.2.1/32", "2001:db8:d0c::1/128"},
            {"192.0.2.0/24", "198.51.100.0/24", "203.0.113.0/24", "2001:db8:d0c::/48"}},
    };
    return hosts;
}

std::vector<ChainLink> chain_links(int extra_provider_hops)
{
    std::vector<ChainLink> links = {
        {"lan", "client", "router", "192.168.1.0/24", "192.168.1.100", "192.168.1.1", 24,
            "2001:db8:1::/64", "2001:db8:1::100", "2001:db8:1::1"},
        {"uplink", "router", "modem", "192.168.100.0/24", "192.168.100.2", "192.168.100.1", 24,
            "2001:db8:100::/64", "2001:db8:100::2", "2001:db8:100::1"},
        {"line", "modem", "isp1", "100.64.0.0/24", "100.64.0.2", "100.64.0.1", 24,
            "2001:db8:64::/64", "2001:db8:64::2", "2001:db8:64::1"},
    };
    std::string lower = "isp1";
    for (int hop = 0; hop <= extra_provider_hops; ++hop) {
        std::string upper = "isp" + std::to_string(hop + 2);
        std::string octet = std::to_string(hop);
        links.push_back({"provider" + std::to_string(hop + 1), lower, upper, "10.255." + octet + ".0/24",
            "10.255." + octet + ".2", "10.255." + octet + ".1", 24, "2001:db8:ff" + octet + "::/64",
            "2001:db8:ff" + octet + "::2", "2001:db8:ff" + octet + "::1"});
        lower = upper;
    }
    links.push_back({"transit", lower, "internet", "198.18.0.0/24", "198.18.0.2", "198.18.0.1", 24,
        "2001:db8:ffff::/64", "2001:db8:ffff::2", "2001:db8:ffff::1"});
    return links;
}

} // namespace

NodeSpec& Topology::node(std::string_view name) { return find_named(nodes, name, "node"); }
LinkSpec& Topology::link(std::string_view name) { return find_named(links, name, "link"); }
const NodeSpec& Topology::node(std::string_view name) const { return find_named(nodes, name, "node"); }
const LinkSpec& Topology::link(std::string_view name) const { return find_named(links, name, "link"); }

Topology home_topology(const HomeTopologyOptions& options)
{
    Topology topology;
    const auto chain = chain_links(options.extra_provider_hops);

    // Chain nodes: each one's default route goes up the chain, and each reaches the links below
    // its own lower neighbour through that neighbour.
    for (std::size_t index = 0; index <= chain.size(); ++index) {
        NodeSpec node;
        node.name = index < chain.size() ? chain[index].lower_node : chain.back().upper_node;
        node.forwarding = index > 0;
        if (index < chain.size()) {
            node.routes.push_back("default via " + chain[index].upper_ipv4);
            node.routes.push_back("default via " + chain[index].upper_ipv6);
        }
        for (std::size_t below = 0; index >= 2 && below + 1 < index; ++below) {
            node.routes.push_back(chain[below].ipv4_prefix + " via " + chain[index - 1].lower_ipv4);
            node.routes.push_back(chain[below].ipv6_prefix + " via " + chain[index - 1].lower_ipv6);
        }
        topology.nodes.push_back(std::move(node));
    }
    for (const auto& link : chain) {
        LinkSpec spec;
        spec.name = link.name;
        spec.a = {link.lower_node, link.lower_node == "client" ? "eth0" : "wan0",
            {with_length(link.lower_ipv4, link.ipv4_length), link.lower_ipv6 + "/64"}};
        spec.b = {link.upper_node, "lan0", {with_length(link.upper_ipv4, link.ipv4_length), link.upper_ipv6 + "/64"}};
        topology.links.push_back(std::move(spec));
    }
    auto& client = topology.node("client");
    client.resolv_conf = "nameserver 192.168.1.1\n";
    client.lab_trust = true;

    // Internet hosts hang off the core on their own links and own their public addresses.
    const auto& hosts = internet_hosts();
    for (std::size_t index = 0; index < hosts.size(); ++index) {
        const auto& host = hosts[index];
        std::string ipv4_net = "198.19." + std::to_string(index) + ".";
        std::string ipv6_net = "2001:db8:fffe:" + std::to_string(index) + "::";
        NodeSpec node;
        node.name = host.name;
        node.owned_addresses = host.addresses;
        node.owned_prefixes = host.prefixes;
        node.routes = {"default via " + ipv4_net + "1", "default via " + ipv6_net + "1"};
        for (const auto& owned : host.addresses) {
            topology.node("internet").routes.push_back(owned + " via " +
                (owned.find(':') == std::string::npos ? ipv4_net : ipv6_net) + "2");
        }
        for (const auto& owned : host.prefixes) {
            topology.node("internet").routes.push_back(owned + " via " +
                (owned.find(':') == std::string::npos ? ipv4_net : ipv6_net) + "2");
        }
        topology.nodes.push_back(std::move(node));

        LinkSpec link;
        link.name = host.name;
        link.a = {"internet", "host" + std::to_string(index), {ipv4_net + "1/24", ipv6_net + "1/64"}};
        link.b = {host.name, "eth0", {ipv4_net + "2/24", ipv6_net + "2/64"}};
        topology.links.push_back(std::move(link));
    }
    return topology;
}

Topology lan_topology(const std::vector<int>& host_numbers)
{
    Topology topology;
    NodeSpec lan_switch;
    lan_switch.name = "switch";
    std::vector<std::pair<std::string, int>> members = {{"client", 100}, {"router", 1}};
    for (const int number : host_numbers) {
        members.emplace_back("h" + std::to_string(number), number);
    }
    for (const auto& [name, number] : members) {
        NodeSpec node;
        node.name = name;
        node.resolv_conf = "nameserver 192.168.50.1\n";
        if (name == "client") {
            node.routes.push_back("default via 192.168.50.1");
        }
        topology.nodes.push_back(std::move(node));
        LinkSpec link;
        link.name = "lan-" + name;
        link.a = {name, "eth0", {"192.168.50." + std::to_string(number) + "/24"}};
        link.b = {"switch", "p" + name, {}};
        topology.links.push_back(std::move(link));
        lan_switch.bridged_interfaces.push_back("p" + name);
    }
    topology.nodes.push_back(std::move(lan_switch));
    return topology;
}

} // namespace vessa::lab
