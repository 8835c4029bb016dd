// The UPnP XML reader over device descriptions and SOAP answers from devices on the network:
// never crash, never read outside the text, and every element found lies inside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/common/utf8.hpp"
#include "core/upnp/device_description.hpp"
#include "core/upnp/soap.hpp"
#include "core/upnp/xml_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Bodies reach the reader as lossily decoded UTF-8; feed it the same way.
    const std::string text = vessa::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string_view name : {"device", "service", "a"}) {
        for (const std::string_view element : vessa::upnp::find_elements(text, name)) {
            if (element.data() < text.data() || element.data() + element.size() > text.data() + text.size()) {
                __builtin_trap();
            }
        }
    }
    const std::string decoded = vessa::upnp::decode_xml_entities(text);
    if (decoded.size() > text.size() || !vessa::is_valid_utf8(decoded)) {
        __builtin_trap(); // a reference is never longer than the character it stands for
    }
    if (const auto description = vessa::upnp::parse_device_description(text)) {
        for (const auto& service : description->services) {
            if (service.serviceType.empty() || service.controlURL.empty()) {
                __builtin_trap();
            }
        }
    }
    const auto values = vessa::upnp::parse_soap_values(text);
    if (values.size() > 200) {
        __builtin_trap();
    }
    for (const auto& [name, value] : values) {
        if (!name.starts_with("New") || value.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
