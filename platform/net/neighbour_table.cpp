#include "platform/net/neighbour_table.hpp"

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/net/netlink_messages.hpp"
#include "platform/net/netlink_socket.hpp"

namespace vessa::platform {

std::expected<std::vector<Ipv4Address>, std::string> resolved_neighbours(const Ipv4Address& own,
    std::chrono::steady_clock::duration confirmed_within)
{
    const auto address_dump = netlink_dump(RTM_GETADDR, AF_INET);
    if (!address_dump) {
        return std::unexpected(address_dump.error());
    }
    std::optional<std::uint32_t> index;
    for (const auto& address : parse_addresses(*address_dump)) {
        if (address.address == IpAddress(own)) {
            index = address.index;
            break;
        }
    }
    if (!index) {
        return std::unexpected("no interface holds " + own.to_string());
    }
    const auto neighbour_dump = netlink_dump(RTM_GETNEIGH, AF_INET);
    if (!neighbour_dump) {
        return std::unexpected(neighbour_dump.error());
    }
    constexpr std::uint16_t kAnswered = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE;
    // The kernel gives the age in clock ticks, truncated; an entry confirmed just now is 0 ticks old.
    const long ticks_per_second = std::max(sysconf(_SC_CLK_TCK), 1L);
    const auto within_ticks = std::chrono::duration_cast<std::chrono::microseconds>(confirmed_within).count()
        * ticks_per_second / 1'000'000;
    std::vector<Ipv4Address> found;
    for (const auto& neighbour : parse_neighbours(*neighbour_dump)) {
        if (neighbour.index == *index && (neighbour.state & kAnswered) != 0 && neighbour.has_link_address
            && neighbour.address.is_v4() && neighbour.confirmed_ticks_ago
            && static_cast<std::int64_t>(*neighbour.confirmed_ticks_ago) <= within_ticks) {
            found.push_back(neighbour.address.to_v4());
        }
    }
    return found;
}

} // namespace vessa::platform
