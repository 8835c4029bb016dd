#include "core/common/address_text.hpp"

#include <array>
#include <cstdio>

namespace vessa {

std::string address_text(const Ipv6Address& address)
{
    if (const auto v4 = mapped_ipv4(address)) {
        return "::ffff:" + v4->to_string();
    }
    const auto bytes = address.to_bytes();
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i) {
        groups[i] = (static_cast<unsigned>(bytes[2 * i]) << 8) | bytes[2 * i + 1];
    }
    // The longest run of zero groups, at least two long.
    std::size_t best_start = 8;
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && groups[end] == 0) {
            ++end;
        }
        if (end - i > best_length) {
            best_start = i;
            best_length = end - i;
        }
        i = end;
    }
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            out += "::";
            i += best_length - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') {
            out += ':';
        }
        char group[8];
        std::snprintf(group, sizeof group, "%x", groups[i]);
        out += group;
    }
    return out;
}

std::string address_text(const IpAddress& address)
{
    if (address.is_v4()) {
        return address.to_v4().to_string();
    }
    return address_text(address.to_v6());
}

} // namespace vessa
