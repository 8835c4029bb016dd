// The UPnP device description document: what a device says about itself (type, names, model) and
// the services it offers with their control URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::upnp {

struct UpnpService {
    std::string serviceType;
    std::string controlURL;

    friend bool operator==(const UpnpService&, const UpnpService&) = default;
};

struct DeviceDescription {
    // The root device's own facts; embedded devices do not override them.
    std::optional<std::string> deviceType;
    std::optional<std::string> friendlyName;
    std::optional<std::string> manufacturer;
    std::optional<std::string> modelName;
    std::optional<std::string> modelNumber;
    // The document's URLBase, when it gives one. Control URLs are resolved against the address the
    // description came from instead, so that a device cannot point our requests elsewhere.
    std::optional<std::string> urlBase;
    // Every service of the root device and its embedded devices, in document order.
    std::vector<UpnpService> services;

    friend bool operator==(const DeviceDescription&, const DeviceDescription&) = default;
};

// Nothing when the document has no "device" element.
std::optional<DeviceDescription> parse_device_description(std::string_view document);

// Whether the device is an Internet Gateway Device.
bool is_gateway_device(const DeviceDescription& description);

} // namespace vessa::upnp
