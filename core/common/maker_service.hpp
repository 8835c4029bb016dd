// The maker's services this build talks to: the product's own site (its remote configuration and
// download page), the maker's web site (promotion list, shared reports and their aggregate) and
// the key that signs the promotion list. They are fixed when the program is built (the CMake
// options VESSA_PRODUCT_ORIGIN, VESSA_MAKER_ORIGIN and VESSA_PROMO_KEY) and empty unless the build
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

} // namespace vessa
