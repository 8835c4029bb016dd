// Reading the subnet tools' input as the user typed it: an address, optionally followed by "/" or
// white space and a prefix length or (IPv4 only) a dotted netmask, with optional brackets around
// the address. Also the exact decimal counts of addresses, which reach 2^128.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/common/address.hpp"

namespace vessa {

// IPv6 arithmetic is done in one 128-bit integer (a GCC and Clang extension).
__extension__ typedef unsigned __int128 Uint128;

struct SubnetInput {
    IpAddress address;
    std::uint8_t prefix = 0;
};

// Fails with "bad_address", "bad_prefix" or "bad_mask".
std::expected<SubnetInput, std::string> parse_subnet(std::string_view text);

// 2 to the power of `host_bits` in decimal; 2^128 for 128 and above.
std::string address_count_text(unsigned host_bits);

// The decimal text of a 128-bit number.
std::string decimal_text(Uint128 value);

} // namespace vessa
