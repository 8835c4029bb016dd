// The connectivity assessment: site checks of a domestic and an international group of control
// sites, each group up when at least half of its sites were reached, condensed into one scope.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/censorship/site_report.hpp"

namespace vessa::censorship {

inline constexpr std::size_t kMaxControlSites = 200;
inline constexpr std::size_t kChecksInFlightPerGroup = 4;

// When to stop starting new checks: the page that asked has gone, so no one reads the answer.
using StopAsking = std::function<bool()>;

// Every site of both lists (at most 200 each) is checked, however long that takes: the scope is
// only meaningful over the whole lists. Each report in its list's order. Only a stop leaves sites
// out, for an answer no one will read.
boost::asio::awaitable<Assessment> assess_connectivity(std::string country, std::vector<DnsServer> resolvers,
    std::optional<Controls> controls, StopAsking stop = {});

// The scope of two groups of reports. A literal control site gets a system DNS step that no lookup
// made, so literal sites do not count as a working system resolver.
ReachScope reach_scope(const std::vector<SiteReport>& domestic, const std::vector<SiteReport>& international);

} // namespace vessa::censorship
