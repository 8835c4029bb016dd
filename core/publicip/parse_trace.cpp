#include "core/publicip/parse_trace.hpp"

#include "core/common/address.hpp"
#include "core/common/utf8.hpp"

namespace vessa {

std::optional<std::string_view> trace_value(std::string_view body, std::string_view key)
{
    while (!body.empty()) {
        const auto end = body.find('\n');
        std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return trim_unicode_space(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

std::optional<NetworkGeoInfo> parse_trace(std::string_view body)
{
    // The body comes from the network: make it valid text before it is searched.
    const std::string text = utf8_lossy(body);
    const auto ip = trace_value(text, "ip");
    if (!ip || !parse_ip(*ip)) {
        return std::nullopt;
    }
    NetworkGeoInfo info;
    info.ip = std::string(*ip);
    if (const auto loc = trace_value(text, "loc"); loc && *loc != "XX") {
        info.country = std::string(*loc);
    }
    return info;
}

} // namespace vessa
