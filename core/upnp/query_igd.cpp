#include "core/upnp/query_igd.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include "core/common/address.hpp"
#include "core/common/printable_text.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/upnp/soap.hpp"

namespace vessa::upnp {
namespace {

using SoapValues = std::map<std::string, std::string, std::less<>>;

constexpr std::size_t kMaxDescriptionChars = 80;

// The context every call of one query shares.
struct Gateway {
    const UpnpHttpClient& client;
    std::shared_ptr<ScanPacer> pacer;
};

struct ChosenService {
    const UpnpService* service = nullptr;
    ParsedUrl control;
};

boost::asio::awaitable<std::expected<SoapValues, SoapFailure>> call(const Gateway& gateway, const ChosenService& service,
    std::string action, SoapArguments arguments = {})
{
    auto body = co_await soap_call(gateway.client, gateway.pacer, service.control, service.service->serviceType,
                                   std::move(action), std::move(arguments));
    if (!body) {
        co_return std::unexpected(body.error());
    }
    co_return parse_soap_values(*body);
}

std::optional<std::string> value_of(const SoapValues& values, std::string_view name)
{
    const auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
}

template <class T>
std::optional<T> unsigned_value(const SoapValues& values, std::string_view name)
{
    const auto found = values.find(name);
    if (found == values.end()) {
        return std::nullopt;
    }
    const std::string& text = found->second;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string ascii_upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

void set_external_address(RouterInfo& info, const std::string& text)
{
    info.externalIp = text;
    info.externalPrivate = false;
    info.externalCgnatRange = false;
    const auto address = parse_ip(text);
    if (!address || !address->is_v4()) {
        return;
    }
    const auto bytes = address->to_v4().to_bytes();
    info.externalPrivate = is_private_ipv4(bytes[0], bytes[1]) || (bytes[0] == 169 && bytes[1] == 254);
    info.externalCgnatRange = bytes[0] == 100 && (bytes[1] & 0xC0) == 64;
}

PortMapping read_mapping(const SoapValues& values, std::uint16_t external_port)
{
    PortMapping mapping;
    mapping.externalPort = external_port;
    mapping.internalClient = value_of(values, "NewInternalClient").value_or("");
    mapping.internalPort = unsigned_value<std::uint16_t>(values, "NewInternalPort").value_or(0);
    mapping.protocol = ascii_upper(value_of(values, "NewProtocol").value_or(""));
    mapping.description = printable_prefix(value_of(values, "NewPortMappingDescription").value_or(""),
                                           kMaxDescriptionChars);
    const auto enabled = value_of(values, "NewEnabled");
    mapping.enabled = !enabled || *enabled == "1" || *enabled == "true" || *enabled == "True";
    mapping.leaseS = unsigned_value<std::uint32_t>(values, "NewLeaseDuration").value_or(0);
    return mapping;
}

boost::asio::awaitable<void> list_port_mappings(const Gateway& gateway, const ChosenService& service, RouterInfo& info)
{
    for (std::size_t index = 0; index <= kMaxPortMappings; ++index) {
        SoapArguments arguments{{"NewPortMappingIndex", std::to_string(index)}};
        auto values = co_await call(gateway, service, "GetGenericPortMappingEntry", std::move(arguments));
        if (!values) {
            const std::uint32_t code = values.error().code;
            if (code == 713) {
                co_return; // no such entry: the list is complete
            }
            info.mappingsError = code == 401 || code == 501 || code == 606 ? "not_allowed" : "failed";
            co_return;
        }
        if (index == kMaxPortMappings) {
            info.mappingsTruncated = true;
            co_return;
        }
        const auto external_port = unsigned_value<std::uint16_t>(*values, "NewExternalPort");
        if (!external_port) {
            info.mappingsError = "failed";
            co_return;
        }
        info.mappings.push_back(read_mapping(*values, *external_port));
    }
}

boost::asio::awaitable<void> read_link_properties(const Gateway& gateway, const ChosenService& service, RouterInfo& info)
{
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    if (auto op = call(gateway, service, "GetCommonLinkProperties"); auto values = co_await std::move(op)) {
        auto type = value_of(*values, "NewWANAccessType");
        if (type && !equals_ignoring_ascii_case(*type, "unconfigured")) {
            info.linkType = std::move(type);
        }
        info.physicalLink = value_of(*values, "NewPhysicalLinkStatus");
        const auto nonzero = [](std::optional<std::uint64_t> rate) {
            return rate && *rate != 0 ? rate : std::nullopt;
        };
        info.maxUpBps = nonzero(unsigned_value<std::uint64_t>(*values, "NewLayer1UpstreamMaxBitRate"));
        info.maxDownBps = nonzero(unsigned_value<std::uint64_t>(*values, "NewLayer1DownstreamMaxBitRate"));
    }
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    if (auto op = call(gateway, service, "GetTotalBytesSent"); auto values = co_await std::move(op)) {
        info.bytesSent = unsigned_value<std::uint64_t>(*values, "NewTotalBytesSent");
    }
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    if (auto op = call(gateway, service, "GetTotalBytesReceived"); auto values = co_await std::move(op)) {
        info.bytesReceived = unsigned_value<std::uint64_t>(*values, "NewTotalBytesReceived");
    }
}

boost::asio::awaitable<std::optional<RouterInfo>> query(const UpnpHttpClient& client, std::shared_ptr<ScanPacer> pacer,
    std::string description_url, DeviceDescription description)
{
    if (!is_gateway_device(description)) {
        co_return std::nullopt;
    }
    const Gateway gateway{client, std::move(pacer)};
    RouterInfo info;
    info.location = description_url;
    info.friendlyName = description.friendlyName;
    info.manufacturer = description.manufacturer;
    info.modelName = description.modelName;
    info.modelNumber = description.modelNumber;

    // IP connections first, then PPP ones, each in document order.
    std::vector<const UpnpService*> candidates;
    for (const std::string_view kind : {"WANIPConnection", "WANPPPConnection"}) {
        for (const UpnpService& service : description.services) {
            if (service.serviceType.find(kind) != std::string::npos) {
                candidates.push_back(&service);
            }
        }
    }
    std::optional<ChosenService> chosen;
    for (const UpnpService* candidate : candidates) {
        auto control = resolve_control_url(description_url, candidate->controlURL);
        if (!control) {
            continue;
        }
        const ChosenService service{candidate, std::move(*control)};
        if (!chosen) {
            chosen = service;
        }
        // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
        auto op = call(gateway, service, "GetExternalIPAddress");
        auto values = co_await std::move(op);
        if (!values) {
            continue;
        }
        const auto address = value_of(*values, "NewExternalIPAddress");
        if (address && *address != "0.0.0.0") {
            set_external_address(info, *address);
            chosen = service;
            break;
        }
    }

    if (chosen) {
        info.wanService = short_service_name(chosen->service->serviceType);
        // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
        if (auto op = call(gateway, *chosen, "GetStatusInfo"); auto values = co_await std::move(op)) {
            info.status = value_of(*values, "NewConnectionStatus");
            info.lastError = value_of(*values, "NewLastConnectionError");
            info.uptimeS = unsigned_value<std::uint64_t>(*values, "NewUptime");
        }
        co_await list_port_mappings(gateway, *chosen, info);
    }

    for (const UpnpService& service : description.services) {
        if (service.serviceType.find("WANCommonInterfaceConfig") == std::string::npos) {
            continue;
        }
        // Only the first such service counts, even when its control URL is unusable.
        if (auto control = resolve_control_url(description_url, service.controlURL)) {
            // A named local, not a temporary: GCC 12 mishandles braced temporaries inside a
            // co_await expression.
            const ChosenService common{&service, std::move(*control)};
            co_await read_link_properties(gateway, common, info);
        }
        break;
    }
    co_return info;
}

} // namespace

std::string short_service_name(std::string_view service_type)
{
    const std::size_t last = service_type.rfind(':');
    if (last == std::string_view::npos) {
        return std::string(service_type);
    }
    const std::size_t before = last == 0 ? std::string_view::npos : service_type.rfind(':', last - 1);
    return std::string(before == std::string_view::npos ? service_type : service_type.substr(before + 1));
}

boost::asio::awaitable<std::optional<RouterInfo>> query_igd(const UpnpHttpClient& client,
    std::shared_ptr<ScanPacer> pacer, std::string description_url, DeviceDescription description,
    std::chrono::seconds time_limit)
{
    auto answer = co_await with_time_limit(
        time_limit, query(client, std::move(pacer), std::move(description_url), std::move(description)));
    co_return answer ? std::move(*answer) : std::nullopt;
}

} // namespace vessa::upnp

