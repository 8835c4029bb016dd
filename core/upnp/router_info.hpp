// RouterInfo and PortMapping: what the home router's UPnP gateway service reports about its
// internet side. The records are the contract with the page (the LAN scan's "router" message) and
// with the local-hop analysis; their JSON keys come in declared order and absent optional values
// are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace vessa::upnp {

struct PortMapping {
    std::uint16_t externalPort = 0;
    std::string internalClient;     // empty when absent
    std::uint16_t internalPort = 0; // 0 when absent or not a number
    std::string protocol;           // upper case, empty when absent
    std::string description;        // at most 80 printable characters, empty when absent
    bool enabled = true;
    std::uint32_t leaseS = 0;       // 0 when absent or not a number

    json::Json to_json() const;
    friend bool operator==(const PortMapping&, const PortMapping&) = default;
};

// The most mappings one query keeps; a further one sets `mappingsTruncated`.
inline constexpr std::size_t kMaxPortMappings = 64;

struct RouterInfo {
    std::string location; // the description URL the facts came from
    std::optional<std::string> friendlyName;
    std::optional<std::string> manufacturer;
    std::optional<std::string> modelName;
    std::optional<std::string> modelNumber;
    std::optional<std::string> wanService; // e.g. "WANIPConnection:1"
    std::optional<std::string> externalIp;
    bool externalPrivate = false;    // RFC 1918 or 169.254.0.0/16
    bool externalCgnatRange = false; // 100.64.0.0/10
    std::optional<std::string> status;
    std::optional<std::string> lastError;
    std::optional<std::uint64_t> uptimeS;
    std::optional<std::string> linkType;
    std::optional<std::string> physicalLink;
    std::optional<std::uint64_t> maxDownBps;
    std::optional<std::uint64_t> maxUpBps;
    std::optional<std::uint64_t> bytesSent;
    std::optional<std::uint64_t> bytesReceived;
    std::vector<PortMapping> mappings;
    bool mappingsTruncated = false;
    std::optional<std::string> mappingsError; // "not_allowed" or "failed"

    json::Json to_json() const;
    friend bool operator==(const RouterInfo&, const RouterInfo&) = default;
};

} // namespace vessa::upnp
