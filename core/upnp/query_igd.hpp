// Asking an Internet Gateway Device about its internet side: external address, connection status,
// link properties, byte counters and port mappings, over its WAN services' SOAP actions.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/upnp/device_description.hpp"
#include "core/upnp/router_info.hpp"
#include "core/upnp/scan_pacer.hpp"
#include "core/upnp/upnp_http.hpp"

namespace vessa::upnp {

// The whole query may take this long; then it gives nothing.
inline constexpr std::chrono::seconds kQueryTimeLimit{14};

// The gateway's facts, or nothing when the description is not an Internet Gateway Device or the
// query ran out of `time_limit`. A failed action only leaves its own fields out.
boost::asio::awaitable<std::optional<RouterInfo>> query_igd(const UpnpHttpClient& client,
    std::shared_ptr<ScanPacer> pacer, std::string description_url, DeviceDescription description,
    std::chrono::seconds time_limit = kQueryTimeLimit);

// "WANIPConnection:2" from "urn:schemas-upnp-org:service:WANIPConnection:2".
std::string short_service_name(std::string_view service_type);

} // namespace vessa::upnp
