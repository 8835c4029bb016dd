// The connectivity assessment: site checks of a domestic and an international group of control
// sites, each group up when at least half of its sites were reached, condensed into one scope.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/censorship/site_report.hpp"

namespace vessa::censorship {

inline constexpr std::size_t kMaxControlSites = 200;
inline constexpr std::size_t kChecksInFlightPerGroup = 4;
// A run over long custom lists would otherwise take most of an hour: past this no new check starts.
inline constexpr std::chrono::seconds kAssessmentDeadline{300};

// When to stop starting new checks besides the deadline (the page that asked has gone).
using StopAsking = std::function<bool()>;

// Each report in its list's order. Sites not started before a stop are left out of the reports.
boost::asio::awaitable<Assessment> assess_connectivity(std::string country, std::vector<DnsServer> resolvers,
    std::optional<Controls> controls, StopAsking stop = {},
    std::chrono::steady_clock::duration deadline = kAssessmentDeadline);

// The scope of two groups of reports. A literal control site gets a system DNS step that no lookup
// made, so literal sites do not count as a working system resolver.
ReachScope reach_scope(const std::vector<SiteReport>& domestic, const std::vector<SiteReport>& international);

} // namespace vessa::censorship
