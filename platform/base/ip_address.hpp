// The IP address types every layer speaks (Asio's, under the names the program uses) and the
// one reading of an address text. The classification of addresses (bogons, scopes, prefixes) is
// the measurement library's (core/common/address.hpp).
#pragma once

#include <optional>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace vessa {

using IpAddress = boost::asio::ip::address;
using Ipv4Address = boost::asio::ip::address_v4;
using Ipv6Address = boost::asio::ip::address_v6;

// Parses a textual IPv4 or IPv6 address; nothing when the text is not exactly one address.
std::optional<IpAddress> parse_ip(std::string_view text);

} // namespace vessa
