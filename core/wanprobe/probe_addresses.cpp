#include "core/wanprobe/probe_addresses.hpp"

namespace vessa::wanprobe {

std::array<IpAddress, 2> wan_probe_addresses(bool ipv6)
{
    if (ipv6) {
        return {IpAddress(Ipv6Address({0x26, 0x06, 0x47, 0x00, 0x47, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x11})),
                IpAddress(Ipv6Address({0x20, 0x01, 0x48, 0x60, 0x48, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x88}))};
    }
    return {IpAddress(Ipv4Address({1, 1, 1, 1})), IpAddress(Ipv4Address({8, 8, 8, 8}))};
}

} // namespace vessa::wanprobe
