// One hold test, from the user's input to its report: check the input, find the site's address,
// hold connection 0 through a burst of requests (replacing it when the server closes it), leave
// it quiet for 5 and then 15 s and ask again, compare with three fresh control connections (the
// third also asked once more 2.5 s later), and end with the verdict and the timeline. It never
// fails: every problem ends inside the report.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/holdtest/hold_records.hpp"

namespace vessa::holdtest {

// The site's address: an IP literal is its own; else the system resolver's answer when it has no
// address that is not publicly routable, else DNS over HTTPS; IPv4 preferred.
boost::asio::awaitable<std::optional<IpAddress>> resolve_hold_address(std::string host);

// `address` given: no resolution. `follow_redirects`: the burst follows same-host redirects.
boost::asio::awaitable<HoldReport> run_hold_test(HoldInput input, std::optional<IpAddress> address,
    bool follow_redirects);

} // namespace vessa::holdtest
