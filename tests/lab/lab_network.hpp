// LabNetwork: a running lab built from a Topology. Construction checks that the process is
// isolated, makes one network namespace per node (named with a per-process, per-lab prefix so that
// lab tests may run in parallel), joins them with veth pairs, configures addresses, routes,
// sysctls, nftables and /etc/netns files, starts the impairment elements and makes the lab's CA.
// Destruction stops servers and programs, then removes everything, also when a test fails or
// throws.
#pragma once

#include "tests/lab/lab_process.hpp"
#include "tests/lab/lab_server.hpp"
#include "tests/lab/link_impairer.hpp"
#include "tests/lab/namespace_entry.hpp"
#include "tests/lab/network_namespace.hpp"
#include "tests/lab/topology.hpp"
#include "tests/lab/trust_store.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::lab {

class LabNetwork {
public:
    explicit LabNetwork(Topology topology = home_topology());
    ~LabNetwork();
    LabNetwork(const LabNetwork&) = delete;
    LabNetwork& operator=(const LabNetwork&) = delete;

    const Topology& topology() const { return topology_; }
    // The namespace's name for `ip -n NAME` / `ip netns exec NAME` ("vl4242-1-client").
    const std::string& namespace_name(std::string_view node) const;
    TrustStore& trust() { return *trust_; }

    // How to enter a node: its network namespace, plus (with_mounts) a private mount namespace with
    // its /etc/netns files and, on a lab_trust node, the lab's CA as the system trust store.
    NamespaceEntry entry(std::string_view node, bool with_mounts) const;

    // Runs fn on a fresh thread inside the node's network namespace and returns its result.
    template <class F>
    auto run_in(std::string_view node, F&& fn)
    {
        return run_in_namespace(entry(node, false), std::forward<F>(fn));
    }
    // The same, with the node's mounts (resolver files, trust store) in a private mount namespace.
    template <class F>
    auto run_in_with_mounts(std::string_view node, F&& fn)
    {
        return run_in_namespace(entry(node, true), std::forward<F>(fn));
    }

    // Runs a program in the node to completion, with the node's mounts.
    ProgramResult run_program(std::string_view node, const std::vector<std::string>& argv,
        const ProgramOptions& options = {}) const;
    // Starts a long-running program in the node; the lab stops it at teardown.
    LabProcess& start_process(std::string_view node, const std::vector<std::string>& argv,
        const ProcessOptions& options = {});

    // Constructs a Server from args, starts it in the node and returns it once it is ready.
    template <class Server, class... Args>
    Server& start_server(std::string_view node, Args&&... args)
    {
        auto server = std::make_unique<Server>(std::forward<Args>(args)...);
        Server& started = *server;
        servers_.push_back(std::make_unique<RunningServer>(entry(node, false), std::move(server)));
        return started;
    }

    // The impairment element of a link whose spec had an impairment.
    LinkImpairer& impairment(std::string_view link);

private:
    const NetworkNamespace& space(std::string_view node) const;
    void create_namespaces();
    void configure_namespaces();
    void create_links();
    void configure_addresses_and_routes();
    void load_firewalls();
    void start_impairers();

    Topology topology_;
    std::string prefix_;
    // Declared in build order; destroyed in reverse, so servers and programs stop first.
    std::unique_ptr<TrustStore> trust_;
    std::map<std::string, std::unique_ptr<NetworkNamespace>, std::less<>> namespaces_;
    std::map<std::string, std::unique_ptr<LinkImpairer>, std::less<>> impairers_;
    std::vector<std::unique_ptr<LabProcess>> processes_;
    std::vector<std::unique_ptr<RunningServer>> servers_;
};

} // namespace vessa::lab
