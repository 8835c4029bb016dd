#include "core/lanscan/scan_request.hpp"

namespace vessa::lanscan {

void to_json(json::Json& out, const ScanRequest& request)
{
    out = json::Json::object();
    out["localIp"] = request.local_ip;
    out["prefix"] = request.prefix;
    out["gateway"] = request.gateway;
    out["dns"] = request.dns;
}

} // namespace vessa::lanscan
