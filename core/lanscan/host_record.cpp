#include "core/lanscan/host_record.hpp"

namespace vessa::lanscan {
namespace {

template <class T>
json::Json optional_json(const std::optional<T>& value)
{
    return value ? json::Json(*value) : json::Json(nullptr);
}

} // namespace

bool HostRecord::has_evidence() const
{
    return icmp_ms || tcp_ms || mdns || netbios_name || description || ssdp_seen || neighbour_seen;
}

json::Json Device::to_message() const
{
    json::Json out = json::Json::object();
    out["event"] = "device";
    out["ip"] = ip;
    out["name"] = optional_json(name);
    out["nameSource"] = optional_json(nameSource);
    out["kind"] = kind;
    out["vendor"] = optional_json(vendor);
    out["model"] = optional_json(model);
    out["workgroup"] = optional_json(workgroup);
    out["ports"] = ports;
    out["services"] = services;
    out["ms"] = optional_json(ms);
    out["isSelf"] = isSelf;
    out["isGateway"] = isGateway;
    return out;
}

} // namespace vessa::lanscan
