// The online registration lookup: one RDAP query (RFC 9082) through a public bootstrap service
// that redirects to the registry responsible, read into an RdapReport.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/rdap/lookup_query.hpp"
#include "core/rdap/rdap_report.hpp"

namespace vessa {

inline constexpr const char* kRdapBootstrap = "https://rdap.org";

// An answer body larger than this is not read (registries answer in kilobytes).
inline constexpr std::size_t kRdapMaxBody = 4 * 1024 * 1024;
// Redirects followed, each only to https.
inline constexpr long kRdapMaxRedirects = 5;

// The path under the bootstrap service: "domain/<host>", "ip/<address>", "autnum/<number>";
// empty for an invalid query.
std::string rdap_path(const LookupQuery& query);

// The whole lookup for `input`, blocking: parse, one GET with a 15 s limit (redirects included),
// read. Never fails; every problem is in the report's `error`.
RdapReport rdap_lookup(const std::string& input, const std::string& bootstrap = kRdapBootstrap);

// The command tool_rdap_lookup: rdap_lookup on the blocking pool.
boost::asio::awaitable<RdapReport> tool_rdap_lookup(std::string input);

} // namespace vessa
