// The addresses a modem is often found at, for the runs that look beyond the first-hop walk.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/common/address.hpp"

namespace vessa::localhop {

inline const std::array<Ipv4Address, 14> kKnownModemAddresses = {
    boost::asio::ip::make_address_v4("192.168.0.1"),   boost::asio::ip::make_address_v4("192.168.1.1"),
    boost::asio::ip::make_address_v4("192.168.2.1"),   boost::asio::ip::make_address_v4("192.168.8.1"),
    boost::asio::ip::make_address_v4("192.168.10.1"),  boost::asio::ip::make_address_v4("192.168.42.1"),
    boost::asio::ip::make_address_v4("192.168.43.1"),  boost::asio::ip::make_address_v4("192.168.100.1"),
    boost::asio::ip::make_address_v4("192.168.225.1"), boost::asio::ip::make_address_v4("192.168.254.1"),
    boost::asio::ip::make_address_v4("10.0.0.1"),      boost::asio::ip::make_address_v4("10.0.0.138"),
    boost::asio::ip::make_address_v4("10.10.10.1"),    boost::asio::ip::make_address_v4("172.16.0.1"),
};

// Last octets tried in the /24 of a private WAN address, in this order.
inline constexpr std::array<std::uint8_t, 3> kWanCandidateOctets = {1, 254, 2};

// The addresses to probe, in order: with a private WAN address, its /24's .1, .254 and .2 (not the
// WAN address itself); then the known addresses, without those in the local address's /24, the
// router, or any already listed.
std::vector<Ipv4Address> candidate_addresses(std::optional<Ipv4Address> private_wan,
                                             std::optional<Ipv4Address> local, Ipv4Address router);

} // namespace vessa::localhop
