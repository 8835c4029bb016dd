// The standard text forms of addresses as the page shows them: dotted IPv4, and IPv6 in the
// RFC 5952 form (lower case, the longest run of two or more zero groups as "::", the first run
// winning a tie) with IPv4-mapped addresses written ::ffff:a.b.c.d. Unlike the C library's
// formatter, IPv4-compatible addresses (::a.b.c.d) stay in hexadecimal groups.
#pragma once

#include <string>

#include "core/common/address.hpp"

namespace vessa {

std::string address_text(const IpAddress& address);
std::string address_text(const Ipv6Address& address);

} // namespace vessa
