// net.ipv4.ping_group_range: the groups whose processes may open ICMP datagram ("ping") sockets
// without any capability (it covers ICMPv6 too). "1 0", the kernel's default, allows nobody.
#pragma once

#include <span>
#include <string_view>

#include <sys/types.h>

namespace vessa::platform {

// Whether the range in `text` (two decimal group ids, as the sysctl file holds them) includes
// one of `groups`. Text of another form allows nothing.
bool ping_group_range_allows(std::string_view text, std::span<const gid_t> groups);

// Whether this process may open ICMP datagram sockets by its groups alone.
bool unprivileged_icmp_allowed();

} // namespace vessa::platform
