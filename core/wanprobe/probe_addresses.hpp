// The two public addresses the monitor's internet target ("wan") probes.
#pragma once

#include <array>

#include "core/common/address.hpp"

namespace vessa::wanprobe {

// 1.1.1.1 and 8.8.8.8, or 2606:4700:4700::1111 and 2001:4860:4860::8888 for IPv6, in this order.
std::array<IpAddress, 2> wan_probe_addresses(bool ipv6);

} // namespace vessa::wanprobe
