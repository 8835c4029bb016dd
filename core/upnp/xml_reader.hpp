// A small, tolerant XML reader for UPnP documents (device descriptions and SOAP answers), which
// come from any device on the network. It does not validate and knows no DTD: entities are only
// the five predefined names and character references, each replaced by one character, so nothing
// can expand. It never recurses, and every scan is linear in the text, whose size the HTTP layer
// already caps.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::upnp {

// The contents of the elements whose local name (the part after the last ':') is `name`, in
// document order. A collected element's own descendants of the same name are not collected
// separately; an element that is never closed ends the scan.
std::vector<std::string_view> find_elements(std::string_view text, std::string_view name);

// Replaces &amp; &lt; &gt; &quot; &apos; and character references (&#65; &#x41;) that name a
// Unicode scalar value; any other '&' stays as it is.
std::string decode_xml_entities(std::string_view text);

// The first element named `name` whose trimmed, decoded content is not empty.
std::optional<std::string> first_element_text(std::string_view text, std::string_view name);

} // namespace vessa::upnp
