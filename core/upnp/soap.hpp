// SOAP 1.1 calls to UPnP services (the gateway's WAN services) and the reading of their answers.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/upnp/scan_pacer.hpp"
#include "core/upnp/upnp_http.hpp"
#include "core/upnp/upnp_url.hpp"

namespace vessa::upnp {

using SoapArguments = std::vector<std::pair<std::string, std::string>>;

// A failed call: the UPnP error code from the fault, or 0 when none is known (transport failure,
// a body too large, a fault without a code).
struct SoapFailure {
    std::uint32_t code = 0;
    friend bool operator==(const SoapFailure&, const SoapFailure&) = default;
};

// The request body: the XML declaration and the envelope with the action in the service's
// namespace and one element per argument.
std::string soap_envelope(std::string_view service_type, std::string_view action, const SoapArguments& arguments);

// Calls `action` after waiting for the pacer; the answer body on a 2xx status.
boost::asio::awaitable<std::expected<std::string, SoapFailure>> soap_call(const UpnpHttpClient& client,
    std::shared_ptr<ScanPacer> pacer, ParsedUrl control_url, std::string service_type, std::string action,
    SoapArguments arguments);

// The values of the answer's elements whose names begin with "New": trimmed, decoded, non-empty,
// the first of each name.
std::map<std::string, std::string, std::less<>> parse_soap_values(std::string_view body);

} // namespace vessa::upnp
