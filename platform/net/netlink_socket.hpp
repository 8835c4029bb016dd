// One rtnetlink dump request (RTM_GETLINK, RTM_GETADDR or RTM_GETROUTE) over a NETLINK_ROUTE
// socket of the calling thread's network namespace.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace vessa::platform {

// The answer's messages back to back, ending with NLMSG_DONE; the error text on failure.
std::expected<std::vector<std::uint8_t>, std::string> netlink_dump(std::uint16_t request_type, std::uint8_t family);

} // namespace vessa::platform
