// Addresses written as text in tests.
#pragma once

#include "core/common/address.hpp"

#include <boost/asio/ip/address_v4.hpp>

namespace vessa::test {

// The text must be a valid address: tests write them literally.
inline Ipv4Address ipv4(const char* text)
{
    return boost::asio::ip::make_address_v4(text);
}

inline IpAddress ip(const char* text)
{
    return *parse_ip(text);
}

} // namespace vessa::test
