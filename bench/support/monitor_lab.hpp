// What the monitor benchmarks share: the lab client's engine, the built-in targets' names for the
// lab's resolver, and the summary line of Debian's ping.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/common/address.hpp"
#include "core/runtime/runtime.hpp"
#include "core/settings/app_settings.hpp"
#include "core/state/engine_state.hpp"
#include "core/ping/icmp_client.hpp"

namespace vessa::bench {

// The built-in targets' names, answered with documentation addresses of the lab's "docs" host.
inline std::vector<std::string> builtin_zone()
{
    std::vector<std::string> zone;
    int host = 1;
    for (const auto& target : settings::builtin_service_targets()) {
        if (!parse_ip(target.host)) {
            zone.push_back(target.host + ". 300 IN A 203.0.113." + std::to_string(host++));
        }
    }
    return zone;
}

// The engine of the lab's client, as the program builds it, with the local-hop analysis held back
// (it has a schedule of its own; these measure the ticks).
inline std::shared_ptr<state::EngineState> client_engine(Runtime& runtime, settings::AppSettings settings = {})
{
    state::EngineStateInputs inputs;
    inputs.settings = std::move(settings);
    inputs.network_interface.name = "eth0";
    inputs.network_interface.local_ip = "192.168.1.100";
    inputs.network_interface.gateway_ip = "192.168.1.1";
    if (auto icmp = vessa::IcmpClient::create(runtime.executor(), platform::IcmpFamily::v4)) {
        inputs.icmp_v4 = *icmp;
    }
    auto engine = state::make_engine_state(std::move(inputs));
    engine->local_hop.with([](localhop::LocalHopState& hops) {
        net::NetworkInterfaceInfo info;
        info.local_ip = "192.168.1.100";
        info.gateway_ip = "192.168.1.1";
        hops = localhop::reset_local_hop(localhop::network_key(info));
        hops.last_run = MonotonicClock::now();
        hops.last_hourly = hops.last_run;
    });
    return engine;
}

struct PingSummary {
    double loss_pct = -1;
    double average_ms = -1;
};

// "… 12% packet loss …" and "rtt min/avg/max/mdev = a/b/c/d ms" of `ping -q`.
inline PingSummary parse_ping(const std::string& output)
{
    PingSummary summary;
    if (const auto at = output.find("% packet loss"); at != std::string::npos) {
        const auto start = output.rfind(' ', at);
        summary.loss_pct = std::stod(output.substr(start + 1, at - start - 1));
    }
    if (const auto at = output.find(" = "); at != std::string::npos) {
        const auto first_slash = output.find('/', at);
        const auto second_slash = output.find('/', first_slash + 1);
        summary.average_ms = std::stod(output.substr(first_slash + 1, second_slash - first_slash - 1));
    }
    return summary;
}

} // namespace vessa::bench
