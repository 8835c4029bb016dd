// Address classification shared by the whole measurement library: bogon tests, scope names and
// prefix matching over Asio's address type.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/ip_address.hpp"

namespace vessa {

// The RFC 1918 test on the first two octets of an IPv4 address.
bool is_private_ipv4(std::uint8_t first, std::uint8_t second);

// True for an address that is not publicly routable (private, loopback, link-local, CGNAT,
// unique-local, 0.0.0.0, ::, broadcast; IPv4-mapped addresses by their IPv4 part).
bool is_bogon(const IpAddress& address);

// One of "unspecified", "loopback", "private", "cgnat", "link_local", "reserved",
// "documentation", "multicast", "unique_local", "public".
std::string_view ip_scope(const IpAddress& address);

// Whether `address` lies in `network`/`prefix_length` (capped at the family's width).
bool prefix_contains(const IpAddress& address, const IpAddress& network, std::uint8_t prefix_length);

// The embedded IPv4 address of an IPv4-mapped IPv6 address (::ffff:a.b.c.d); nothing otherwise.
std::optional<Ipv4Address> mapped_ipv4(const Ipv6Address& address);

} // namespace vessa
