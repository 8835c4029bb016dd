#include "core/upnp/device_description.hpp"

#include "core/upnp/xml_reader.hpp"

namespace vessa::upnp {

std::optional<DeviceDescription> parse_device_description(std::string_view document)
{
    const auto devices = find_elements(document, "device");
    if (devices.empty()) {
        return std::nullopt;
    }
    const std::string_view root = devices.front();
    const std::size_t device_list = root.find("<deviceList");
    const std::string_view head = root.substr(0, device_list);

    DeviceDescription description;
    description.deviceType = first_element_text(head, "deviceType");
    description.friendlyName = first_element_text(head, "friendlyName");
    description.manufacturer = first_element_text(head, "manufacturer");
    description.modelName = first_element_text(head, "modelName");
    description.modelNumber = first_element_text(head, "modelNumber");
    description.urlBase = first_element_text(document, "URLBase");
    for (const std::string_view service : find_elements(root, "service")) {
        auto type = first_element_text(service, "serviceType");
        auto control = first_element_text(service, "controlURL");
        if (type && control) {
            description.services.push_back({std::move(*type), std::move(*control)});
        }
    }
    return description;
}

bool is_gateway_device(const DeviceDescription& description)
{
    return description.deviceType && description.deviceType->find("InternetGatewayDevice") != std::string::npos;
}

} // namespace vessa::upnp
