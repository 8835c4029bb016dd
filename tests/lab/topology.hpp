// What a lab is made of, as plain data: nodes (one network namespace each) and links (veth pairs,
// optionally passed through a user-space impairment element). home_topology() gives the standard
// home-to-internet chain; a test edits the returned value before it builds the lab.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::lab {

// What one direction of an impaired link does to each frame: hold it for delay ± jitter (uniform)
// and drop it with probability loss (0..1). Below 1, ARP and IPv6 neighbour discovery are never
// dropped: the loss is the line's, of packets. Frames leave in the order they came.
struct ImpairmentDirection {
    std::chrono::microseconds delay{0};
    std::chrono::microseconds jitter{0};
    double loss = 0.0;
};

struct Impairment {
    ImpairmentDirection a_to_b;
    ImpairmentDirection b_to_a;
    std::uint64_t seed = 0; // 0: a random seed
};

struct LinkEnd {
    std::string node;
    std::string interface;
    std::vector<std::string> addresses; // "192.168.1.1/24", "2001:db8:1::1/64"
};

struct LinkSpec {
    std::string name;
    LinkEnd a;
    LinkEnd b;
    int mtu = 1500;
    // Set (even to all zeros) to put the link through an impairment element, which the test can
    // reconfigure while the lab runs.
    std::optional<Impairment> impairment;
};

// Ready-made nftables rulesets for NodeSpec::nftables.
inline constexpr std::string_view drop_echo_requests =
    "table inet vessa_lab {\n"
    "  chain input { type filter hook input priority 0; policy accept;\n"
    "    icmp type echo-request drop; icmpv6 type echo-request drop; }\n"
    "}\n";
inline constexpr std::string_view drop_time_exceeded =
    "table inet vessa_lab {\n"
    "  chain output { type filter hook output priority 0; policy accept;\n"
    "    icmp type time-exceeded drop; icmpv6 type time-exceeded drop; }\n"
    "}\n";

// A ruleset for NodeSpec::nftables that drops the forwarded packets each match selects
// ("ip daddr 198.51.100.0/24", "icmp type echo-request").
std::string forward_drop_ruleset(const std::vector<std::string>& matches);

struct NodeSpec {
    std::string name;
    bool forwarding = false;
    // net.ipv4.icmp_ratelimit and net.ipv6.icmp.ratelimit are 0 unless this is false, which keeps
    // the kernel's default rate limit (a router that answers only some traceroute probes).
    bool icmp_ratelimit_off = true;
    // net.ipv4.ping_group_range; nothing keeps the kernel default ("1 0": no ICMP datagram sockets).
    std::optional<std::string> ping_group_range = "0 2147483647";
    // net.ipv4.tcp_congestion_control for this node's connections; nothing keeps the host's
    // default. Only what the kernel allows in every namespace ("reno" always) can be set.
    std::optional<std::string> tcp_congestion_control;
    std::vector<std::string> owned_addresses; // on lo: "1.1.1.1/32", "2606:4700:4700::1111/128"
    std::vector<std::string> owned_prefixes;  // answered as a whole: "192.0.2.0/24"
    std::vector<std::string> routes;          // `ip route add` arguments: "default via 192.168.1.1"
    std::string nftables;                     // a ruleset for `nft -f`, empty for none
    std::string resolv_conf = "nameserver 1.1.1.1\n";
    std::string hosts;                        // empty: localhost lines and the node's own name
    // Programs run here (and threads asked to) see only the lab's CA in /etc/ssl/certs.
    bool lab_trust = false;
    // Interfaces of this node joined into one bridge "br0" without an address: the node acts as an
    // Ethernet switch between the links that end on it (a LAN of many hosts).
    std::vector<std::string> bridged_interfaces;
};

struct Topology {
    std::vector<NodeSpec> nodes;
    std::vector<LinkSpec> links;

    // Throw LabError when there is no such node or link.
    NodeSpec& node(std::string_view name);
    LinkSpec& link(std::string_view name);
    const NodeSpec& node(std::string_view name) const;
    const LinkSpec& link(std::string_view name) const;
};

struct HomeTopologyOptions {
    // Provider routers added between "isp2" and "internet" (named isp3, isp4, ...).
    int extra_provider_hops = 0;
};

// The standard lab; the table in tests/lab/README.md lists its nodes, links and addresses.
Topology home_topology(const HomeTopologyOptions& options = {});

// One home LAN 192.168.50.0/24 on a switch (node "switch", bridge br0): "client" at .100 (default
// route via the router), "router" at .1 and one node "hN" at 192.168.50.N for every N listed. Each
// node's interface is eth0; the switch's port towards a node is p<name>.
Topology lan_topology(const std::vector<int>& host_numbers);

} // namespace vessa::lab
