// The resolvers the site checks ask when the system's answer cannot be used: the machine's own
// servers, the router, then four public resolvers. Read afresh for each run, so that after a
// network change the checks test the new network's resolvers, and without a router entry when
// there is no gateway (an unspecified address would reach a local resolver).
#pragma once

#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/resolvers/dns_server.hpp"

namespace vessa::censorship {

boost::asio::awaitable<std::vector<resolvers::DnsServer>> site_check_resolvers();

} // namespace vessa::censorship
