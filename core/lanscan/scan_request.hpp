// ScanRequest: the LAN scan's request, proposed for the current network by tool_lan_network and
// handed back unchanged by the page to start a scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::lanscan {

struct ScanRequest {
    std::string local_ip;            // the own IPv4 address, dotted
    std::uint8_t prefix = 0;         // its prefix length
    std::string gateway;             // the default gateway, or empty
    std::vector<std::string> dns;    // DNS servers to ask for reverse names

    // Every key optional (absent or null keeps the default), unknown keys ignored.
    static json::Decoded<ScanRequest> from_json(const json::Json& value);

    friend bool operator==(const ScanRequest&, const ScanRequest&) = default;
};

// localIp, prefix, gateway, dns: every key, in this order.
void to_json(json::Json& out, const ScanRequest& request);

} // namespace vessa::lanscan
