// One site checked end to end: how the system resolver, DNS over HTTPS and (when the system's
// answer cannot be used) the machine's other resolvers answer for its name; which address the
// check then uses; whether TCP to port 443, a TLS handshake and an HTTPS fetch of "/" succeed; and
// the one verdict that follows. Every failure is recorded in its step; the check never fails.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/censorship/site_report.hpp"

namespace vessa::censorship {

// At most 3 s: a system step this slow marks an otherwise healthy site as slow to resolve.
inline constexpr std::uint32_t kSlowSystemDnsMs = 3'000;

// `site` is a bare host name or an IP address (no brackets, no port), used as given.
boost::asio::awaitable<SiteReport> run_site_check(std::string site, std::vector<DnsServer> resolvers);

} // namespace vessa::censorship
