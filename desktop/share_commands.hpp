// Sharing site-check reports: share_preview builds the anonymous report of a run for the page to
// show, and share_send sends a report to the maker's report service. share_send holds a report to
// the rules share_preview follows (only sites that may be shared, the report's own consistency),
// so the page cannot post other data through it, while the reports the page queued before a
// restart still go out.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/share/report_sending.hpp"
#include "core/share/share_input.hpp"

namespace vessa::desktop {

// The command share_preview: the run's report.
share::SharedReport share_preview_command(share::ShareInput run);

// The command share_send: sends a report that share_preview could have made to the build's report
// service; the broken rule's text otherwise, and nothing is sent.
boost::asio::awaitable<std::expected<share::Receipt, std::string>> share_send_command(share::SharedReport report);

} // namespace vessa::desktop
