#include "tests/lab/lab_network.hpp"

#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_error.hpp"

#include <algorithm>
#include <atomic>
#include <set>
#include <unistd.h>

namespace vessa::lab {

namespace {

constexpr std::string_view wire_node = "wire";
constexpr std::size_t max_interface_name = 15;

std::string next_prefix()
{
    static std::atomic<int> labs{0};
    return "vl" + std::to_string(::getpid()) + "-" + std::to_string(++labs) + "-";
}

bool is_ipv6(std::string_view address)
{
    return address.find(':') != std::string_view::npos;
}

void validate(const Topology& topology)
{
    std::set<std::string, std::less<>> nodes;
    for (const auto& node : topology.nodes) {
        if (node.name.empty() || node.name == wire_node || node.name.find('/') != std::string::npos ||
            !nodes.insert(node.name).second) {
            throw LabError("node name \"" + node.name + "\" is empty, reserved or used twice");
        }
    }
    std::set<std::pair<std::string, std::string>> interfaces;
    std::set<std::string, std::less<>> links;
    for (const auto& link : topology.links) {
        if (!links.insert(link.name).second) {
            throw LabError("link name \"" + link.name + "\" is used twice");
        }
        for (const auto* end : {&link.a, &link.b}) {
            if (!nodes.contains(end->node)) {
                throw LabError("link " + link.name + " names an unknown node " + end->node);
            }
            if (end->interface.empty() || end->interface.size() > max_interface_name || end->interface == "lo" ||
                !interfaces.emplace(end->node, end->interface).second) {
                throw LabError("link " + link.name + ": interface \"" + end->interface + "\" on " + end->node +
                    " is invalid or used twice");
            }
        }
    }
}

std::string default_hosts(const std::string& node)
{
    return "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n127.0.1.1\t" + node + "\n";
}

// Runs `ip -batch -` in a namespace (or in the test's own namespace when entry has no fd).
void run_ip_batch(const NamespaceEntry& entry, const std::string& commands, const std::string& where)
{
    auto result = run_program(entry, {"ip", "-batch", "-"}, {.input = commands});
    if (result.exit_code != 0) {
        throw LabError("ip failed in " + where + ":\n" + result.output + "commands were:\n" + commands);
    }
}

} // namespace

LabNetwork::LabNetwork(Topology topology) : topology_(std::move(topology)), prefix_(next_prefix())
{
    require_isolated_namespace();
    validate(topology_);
    trust_ = std::make_unique<TrustStore>();
    create_namespaces();
    configure_namespaces();
    create_links();
    configure_addresses_and_routes();
    load_firewalls();
    start_impairers();
}

LabNetwork::~LabNetwork()
{
    servers_.clear();
    processes_.clear();
    impairers_.clear();
    namespaces_.clear();
}

const NetworkNamespace& LabNetwork::space(std::string_view node) const
{
    auto found = namespaces_.find(node);
    if (found == namespaces_.end()) {
        throw LabError("no node named " + std::string(node) + " in this lab");
    }
    return *found->second;
}

const std::string& LabNetwork::namespace_name(std::string_view node) const
{
    return space(node).name();
}

NamespaceEntry LabNetwork::entry(std::string_view node, bool with_mounts) const
{
    const auto& target = space(node);
    NamespaceEntry result{target.fd(), {}};
    if (with_mounts) {
        result.mounts = target.etc_mounts();
        if (topology_.node(node).lab_trust) {
            result.mounts.push_back(trust_->system_trust_mount());
        }
    }
    return result;
}

ProgramResult LabNetwork::run_program(std::string_view node, const std::vector<std::string>& argv,
    const ProgramOptions& options) const
{
    return lab::run_program(entry(node, true), argv, options);
}

LabProcess& LabNetwork::start_process(std::string_view node, const std::vector<std::string>& argv,
    const ProcessOptions& options)
{
    processes_.push_back(std::make_unique<LabProcess>(entry(node, true), argv, options));
    return *processes_.back();
}

LinkImpairer& LabNetwork::impairment(std::string_view link)
{
    auto found = impairers_.find(link);
    if (found == impairers_.end()) {
        throw LabError("link " + std::string(link) + " has no impairment element; give its spec an impairment");
    }
    return *found->second;
}

void LabNetwork::create_namespaces()
{
    for (const auto& node : topology_.nodes) {
        namespaces_.emplace(node.name, std::make_unique<NetworkNamespace>(prefix_ + node.name));
    }
    bool impaired = std::ranges::any_of(topology_.links, [](const auto& link) { return link.impairment.has_value(); });
    if (impaired) {
        namespaces_.emplace(std::string(wire_node), std::make_unique<NetworkNamespace>(prefix_ + std::string(wire_node)));
    }
}

void LabNetwork::configure_namespaces()
{
    for (const auto& node : topology_.nodes) {
        // Set before any link exists, so that every interface starts from these defaults.
        std::vector<std::pair<std::string, std::string>> settings = {
            {"net/ipv6/conf/all/accept_dad", "0"},
            {"net/ipv6/conf/default/accept_dad", "0"},
            {"net/ipv6/conf/default/accept_ra", "0"},
            {"net/ipv4/conf/all/rp_filter", "0"},
            {"net/ipv4/conf/default/rp_filter", "0"},
        };
        if (node.icmp_ratelimit_off) {
            settings.emplace_back("net/ipv4/icmp_ratelimit", "0");
            settings.emplace_back("net/ipv6/icmp/ratelimit", "0");
        }
        if (node.ping_group_range) {
            settings.emplace_back("net/ipv4/ping_group_range", *node.ping_group_range);
        }
        if (node.tcp_congestion_control) {
            settings.emplace_back("net/ipv4/tcp_congestion_control", *node.tcp_congestion_control);
        }
        if (node.forwarding) {
            settings.emplace_back("net/ipv4/ip_forward", "1");
            settings.emplace_back("net/ipv6/conf/all/forwarding", "1");
        }
        auto& target = *namespaces_.at(node.name);
        target.set_sysctls(settings);
        target.write_etc_file("resolv.conf", node.resolv_conf);
        target.write_etc_file("hosts", node.hosts.empty() ? default_hosts(node.name) : node.hosts);
    }
    if (auto wire = namespaces_.find(wire_node); wire != namespaces_.end()) {
        // The wire only carries frames; its own stack must stay silent on them.
        wire->second->set_sysctls({{"net/ipv6/conf/all/disable_ipv6", "1"}, {"net/ipv6/conf/default/disable_ipv6", "1"}});
    }
}

void LabNetwork::create_links()
{
    std::string commands;
    auto veth = [&](const std::string& name_a, const std::string& space_a, const std::string& name_b,
                    const std::string& space_b, int mtu) {
        std::string mtu_text = std::to_string(mtu);
        commands += "link add name " + name_a + " netns " + space_a + " mtu " + mtu_text + " type veth peer name " +
            name_b + " netns " + space_b + " mtu " + mtu_text + "\n";
    };
    int index = 0;
    for (const auto& link : topology_.links) {
        const auto& space_a = namespace_name(link.a.node);
        const auto& space_b = namespace_name(link.b.node);
        if (link.impairment) {
            std::string wire = namespace_name(wire_node);
            std::string stem = "w" + std::to_string(index);
            veth(link.a.interface, space_a, stem + "a", wire, link.mtu);
            veth(stem + "b", wire, link.b.interface, space_b, link.mtu);
        } else {
            veth(link.a.interface, space_a, link.b.interface, space_b, link.mtu);
        }
        ++index;
    }
    if (!commands.empty()) {
        // The test's own namespace only creates the pairs; each end is born in its namespace.
        run_ip_batch(NamespaceEntry{}, commands, "the test namespace");
    }
}

void LabNetwork::configure_addresses_and_routes()
{
    for (const auto& node : topology_.nodes) {
        std::string commands = "link set lo up\n";
        for (const auto& link : topology_.links) {
            for (const auto* end : {&link.a, &link.b}) {
                if (end->node != node.name) {
                    continue;
                }
                commands += "link set " + end->interface + " up\n";
                for (const auto& address : end->addresses) {
                    commands += "address add " + address + " dev " + end->interface + (is_ipv6(address) ? " nodad" : "") + "\n";
                }
            }
        }
        if (!node.bridged_interfaces.empty()) {
            // Snooping off: the switch floods every multicast group, as a home switch does.
            commands += "link add br0 type bridge mcast_snooping 0\nlink set br0 up\n";
            for (const auto& port : node.bridged_interfaces) {
                commands += "link set " + port + " master br0\n";
            }
        }
        for (const auto& address : node.owned_addresses) {
            commands += "address add " + address + " dev lo" + (is_ipv6(address) ? " nodad" : "") + "\n";
        }
        for (const auto& prefix : node.owned_prefixes) {
            commands += "route add local " + prefix + " dev lo\n";
        }
        for (const auto& route : node.routes) {
            commands += "route add " + route + "\n";
        }
        run_ip_batch(entry(node.name, false), commands, node.name);
    }
    if (auto wire = namespaces_.find(wire_node); wire != namespaces_.end()) {
        std::string commands = "link set lo up\n";
        int index = 0;
        for (const auto& link : topology_.links) {
            if (link.impairment) {
                std::string stem = "w" + std::to_string(index);
                commands += "link set " + stem + "a up\nlink set " + stem + "b up\n";
            }
            ++index;
        }
        run_ip_batch(NamespaceEntry{wire->second->fd(), {}}, commands, std::string(wire_node));
    }
}

void LabNetwork::load_firewalls()
{
    for (const auto& node : topology_.nodes) {
        if (node.nftables.empty()) {
            continue;
        }
        auto result = lab::run_program(entry(node.name, false), {"nft", "-f", "-"}, {.input = node.nftables});
        if (result.exit_code != 0) {
            throw LabError("nft failed in " + node.name + ":\n" + result.output);
        }
    }
}

void LabNetwork::start_impairers()
{
    int index = 0;
    for (const auto& link : topology_.links) {
        if (link.impairment) {
            std::string stem = "w" + std::to_string(index);
            auto impairer = run_in_namespace(NamespaceEntry{space(wire_node).fd(), {}},
                [&] { return std::make_unique<LinkImpairer>(stem + "a", stem + "b", *link.impairment); });
            impairers_.emplace(link.name, std::move(impairer));
        }
        ++index;
    }
}

} // namespace vessa::lab
