#include "core/lanscan/scan_request.hpp"

#include "core/json/record_reader.hpp"

namespace vessa::lanscan {

void to_json(json::Json& out, const ScanRequest& request)
{
    out = json::Json::object();
    out["localIp"] = request.local_ip;
    out["prefix"] = request.prefix;
    out["gateway"] = request.gateway;
    out["dns"] = request.dns;
}

json::Decoded<ScanRequest> ScanRequest::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"localIp", "prefix", "gateway", "dns"};
    auto reader = json::RecordReader::open(value, "struct ScanRequest", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    ScanRequest request;
    std::optional<std::string> local_ip;
    std::optional<std::uint8_t> prefix;
    std::optional<std::string> gateway;
    std::optional<std::vector<std::string>> dns;
    for (auto error : {reader->read_or("localIp", local_ip), reader->read_or("prefix", prefix),
             reader->read_or("gateway", gateway), reader->read_or("dns", dns)}) {
        if (error) {
            return std::unexpected(*error);
        }
    }
    request.local_ip = local_ip.value_or("");
    request.prefix = prefix.value_or(0);
    request.gateway = gateway.value_or("");
    request.dns = dns.value_or(std::vector<std::string>{});
    return request;
}

} // namespace vessa::lanscan
