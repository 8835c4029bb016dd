#include "core/publicip/network_geo_info.hpp"

namespace vessa {

json::Json NetworkGeoInfo::to_json() const
{
    json::Json out = json::Json::object();
    out["ip"] = ip;
    out["isp"] = isp;
    out["city"] = city;
    out["region"] = region;
    out["country"] = country;
    return out;
}

std::string network_key(const std::string& local_ip, const std::string& gateway_ip)
{
    return local_ip + "|" + gateway_ip;
}

} // namespace vessa
