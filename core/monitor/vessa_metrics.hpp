// VessaMetrics: what one monitor tick hands to the desktop side (tray, dashboard, widget,
// overlay), with the modem hop it may carry. The JSON form is the page's contract: keys in the
// order below, the optional members left out when absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/monitor/target_reading.hpp"
#include "core/monitor/vessa_score.hpp"
#include "core/net/network_interface.hpp"

namespace vessa::monitor {

// Where the modem sits when the internet is down; see the local-hop analysis.
enum class ModemFault : std::uint8_t { router, modem_or_line, modem_line, modem_silent, upstream };

// How the home router reaches the provider.
enum class RouterKind : std::uint8_t { lan, carrier_hop, carrier };

struct ModemHop {
    TargetReading reading;
    std::optional<std::string> name;
    std::string evidence;
    std::optional<ModemFault> fault;

    friend bool operator==(const ModemHop&, const ModemHop&) = default;
};

struct VessaMetrics {
    std::uint64_t timestamp_ms = 0;
    TargetReading gateway;
    TargetReading wan;
    TargetReading active_target;
    std::optional<TargetReading> vpn;
    VessaScore vessa_score;
    net::NetworkInterfaceInfo network_interface;
    RouterKind router_kind = RouterKind::lan;
    std::optional<ModemHop> modem;
    std::vector<TargetReading> targets;

    friend bool operator==(const VessaMetrics&, const VessaMetrics&) = default;
};

// "router", "modemOrLine", "modemLine", "modemSilent", "upstream".
const char* modem_fault_name(ModemFault fault);
// "lan", "carrier_hop", "carrier".
const char* router_kind_name(RouterKind kind);

// {"reading", "name"?, "evidence", "fault"?}.
json::Json to_json(const ModemHop& modem);
// {"timestampMs", "gateway", "wan", "activeTarget", "vpn"?, "vessaScore", "networkInterface",
//  "routerKind", "modem"?, "targets"}.
json::Json to_json(const VessaMetrics& metrics);

} // namespace vessa::monitor
