#include "core/mtu/mtu_records.hpp"

namespace vessa::mtu {

std::string_view mtu_error_name(MtuError error)
{
    switch (error) {
    case MtuError::cannot_resolve:
        return "cannot_resolve";
    case MtuError::ipv6_unsupported:
        return "ipv6_unsupported";
    case MtuError::unsupported:
        return "unsupported";
    case MtuError::icmp_blocked:
        return "icmp_blocked";
    }
    return "unsupported";
}

std::string_view mtu_probe_result_name(MtuProbeResult result)
{
    switch (result) {
    case MtuProbeResult::ok:
        return "ok";
    case MtuProbeResult::too_big:
        return "too_big";
    case MtuProbeResult::lost:
        return "lost";
    }
    return "lost";
}

std::string_view mtu_verdict(std::uint32_t path_mtu)
{
    if (path_mtu >= 1500) {
        return "standard";
    }
    if (path_mtu >= 1492) {
        return "pppoe";
    }
    if (path_mtu >= 1421) {
        return "tunnel";
    }
    if (path_mtu >= 1280) {
        return "vpn";
    }
    return "very_low";
}

MtuReport MtuReport::failed(MtuError error, std::optional<std::string> ip, std::uint32_t probes)
{
    MtuReport report;
    report.error = error;
    report.ip = std::move(ip);
    report.probes = probes;
    return report;
}

json::Json MtuReport::to_json() const
{
    json::Json object = json::Json::object();
    object["error"] = error ? json::Json(mtu_error_name(*error)) : json::Json(nullptr);
    json::put_nullable(object, "ip", ip);
    json::put_nullable(object, "pathMtu", path_mtu);
    object["exact"] = exact;
    object["probes"] = probes;
    object["verdict"] = path_mtu ? json::Json(mtu_verdict(*path_mtu)) : json::Json(nullptr);
    object["cancelled"] = cancelled;
    return object;
}

namespace {

struct EventWriter {
    json::Json operator()(const MtuStarted& started) const
    {
        return json::Json{{"event", "started"}, {"ip", started.ip}};
    }
    json::Json operator()(const MtuProbe& probe) const
    {
        return json::Json{{"event", "probe"}, {"n", probe.n}, {"size", probe.size},
            {"result", mtu_probe_result_name(probe.result)}, {"hint", nullptr}};
    }
    json::Json operator()(const MtuReport& report) const
    {
        json::Json object{{"event", "done"}};
        const json::Json keys = report.to_json();
        for (const auto& [key, value] : keys.items()) {
            object[key] = value;
        }
        return object;
    }
};

} // namespace

json::Json mtu_event_json(const MtuEvent& event)
{
    return std::visit(EventWriter{}, event);
}

} // namespace vessa::mtu
