#include "core/monitor/vessa_metrics.hpp"

namespace vessa::monitor {

const char* modem_fault_name(ModemFault fault)
{
    switch (fault) {
    case ModemFault::router: return "router";
    case ModemFault::modem_or_line: return "modemOrLine";
    case ModemFault::modem_line: return "modemLine";
    case ModemFault::modem_silent: return "modemSilent";
    case ModemFault::upstream: return "upstream";
    }
    return "upstream";
}

const char* router_kind_name(RouterKind kind)
{
    switch (kind) {
    case RouterKind::lan: return "lan";
    case RouterKind::carrier_hop: return "carrier_hop";
    case RouterKind::carrier: return "carrier";
    }
    return "lan";
}

json::Json to_json(const ModemHop& modem)
{
    json::Json object = json::Json::object();
    object["reading"] = to_json(modem.reading);
    json::put_if(object, "name", modem.name);
    object["evidence"] = modem.evidence;
    if (modem.fault) {
        object["fault"] = modem_fault_name(*modem.fault);
    }
    return object;
}

json::Json to_json(const VessaMetrics& metrics)
{
    json::Json object = json::Json::object();
    object["timestampMs"] = metrics.timestamp_ms;
    object["gateway"] = to_json(metrics.gateway);
    object["wan"] = to_json(metrics.wan);
    object["activeTarget"] = to_json(metrics.active_target);
    if (metrics.vpn) {
        object["vpn"] = to_json(*metrics.vpn);
    }
    object["vessaScore"] = to_json(metrics.vessa_score);
    net::to_json(object["networkInterface"], metrics.network_interface);
    object["routerKind"] = router_kind_name(metrics.router_kind);
    if (metrics.modem) {
        object["modem"] = to_json(*metrics.modem);
    }
    json::Json targets = json::Json::array();
    for (const TargetReading& reading : metrics.targets) {
        targets.push_back(to_json(reading));
    }
    object["targets"] = std::move(targets);
    return object;
}

} // namespace vessa::monitor
