// The maker's services this build talks to: the product's own site (its remote configuration and
// download page), the maker's web site (promotion list, shared reports and their aggregate) and
// the key that signs the promotion list, and the update service with its signing key. They are
// fixed when the program is built (the CMake options VESSA_PRODUCT_ORIGIN, VESSA_MAKER_ORIGIN,
// VESSA_PROMO_KEY, VESSA_UPDATE_ENDPOINT and VESSA_UPDATE_KEY) and empty unless the build
// names them; with none named the program contacts nothing and answers as for a service that
// cannot be reached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vessa {

// "https://host" (scheme and host, no path, no trailing slash), or empty.
std::string_view product_origin();

// The report service's base addresses, tried in order: the maker's web site, or none.
std::vector<std::string> maker_origins();

// The promotion key as 44 characters of padded standard Base64, or empty.
std::string_view promo_key_base64();

// The update service's address template ("https://host/api/vessa/update/{{target}}/{{arch}}/
// {{current_version}}"), or empty: then no update is ever found and nothing is asked.
std::string_view update_endpoint();

// The Base64 of the minisign public-key file that update packages must be signed with, or empty.
std::string_view update_key_base64();

} // namespace vessa
