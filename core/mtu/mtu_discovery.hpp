// One path MTU discovery from the host text the page sent to the report: the host is looked up,
// an address that cannot be searched is reported at once, and the search runs on the blocking pool.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/mtu/mtu_search.hpp"

namespace vessa::mtu {

// The address to search from a lookup's answer: its first IPv4 address, else its first address.
std::optional<IpAddress> choose_search_address(const std::vector<IpAddress>& answer);

// The host text without surrounding white space, taken as an address when it is one and looked
// up through the system otherwise (on the blocking pool). Nothing when it does not resolve.
boost::asio::awaitable<std::optional<IpAddress>> resolve_search_target(std::string_view host);

// Resolves `host` and searches it. A host that does not resolve, or resolves to IPv6, gets only
// "done" with its error; otherwise the search sends "started", its probes and "done". Returns the
// report that was sent. A search that fails outright is reported as "unsupported".
boost::asio::awaitable<MtuReport> discover_path_mtu(std::string host, MtuSink sink,
    MtuProbeIo io = system_mtu_probe_io());

} // namespace vessa::mtu
