#include "core/upnp/router_info.hpp"

namespace vessa::upnp {

json::Json PortMapping::to_json() const
{
    json::Json out = json::Json::object();
    out["externalPort"] = externalPort;
    out["internalClient"] = internalClient;
    out["internalPort"] = internalPort;
    out["protocol"] = protocol;
    out["description"] = description;
    out["enabled"] = enabled;
    out["leaseS"] = leaseS;
    return out;
}

json::Json RouterInfo::to_json() const
{
    json::Json out = json::Json::object();
    out["location"] = location;
    json::put_if(out, "friendlyName", friendlyName);
    json::put_if(out, "manufacturer", manufacturer);
    json::put_if(out, "modelName", modelName);
    json::put_if(out, "modelNumber", modelNumber);
    json::put_if(out, "wanService", wanService);
    json::put_if(out, "externalIp", externalIp);
    out["externalPrivate"] = externalPrivate;
    out["externalCgnatRange"] = externalCgnatRange;
    json::put_if(out, "status", status);
    json::put_if(out, "lastError", lastError);
    json::put_if(out, "uptimeS", uptimeS);
    json::put_if(out, "linkType", linkType);
    json::put_if(out, "physicalLink", physicalLink);
    json::put_if(out, "maxDownBps", maxDownBps);
    json::put_if(out, "maxUpBps", maxUpBps);
    json::put_if(out, "bytesSent", bytesSent);
    json::put_if(out, "bytesReceived", bytesReceived);
    json::Json list = json::Json::array();
    for (const PortMapping& mapping : mappings) {
        list.push_back(mapping.to_json());
    }
    out["mappings"] = std::move(list);
    out["mappingsTruncated"] = mappingsTruncated;
    json::put_if(out, "mappingsError", mappingsError);
    return out;
}

} // namespace vessa::upnp
