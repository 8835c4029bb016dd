// Sharing site-check reports: share_preview builds the anonymous report of a run for the page to
// show, and share_send sends a report to the maker's report service. Only a report that
// share_preview produced in this process may be sent, so the page cannot post arbitrary data
// through share_send.
#pragma once

#include <deque>
#include <expected>
#include <mutex>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/share/report_sending.hpp"
#include "core/share/share_input.hpp"

namespace vessa::desktop {

// The texts of the reports share_preview has produced, newest last; the oldest is forgotten past
// `capacity`.
class PreviewedReports {
public:
    explicit PreviewedReports(std::size_t capacity = 256) : capacity_(capacity) {}
    void remember(const std::string& text);
    bool contains(const std::string& text) const;

private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::string> texts_;
};

// The command share_preview: the run's report, remembered as previewed.
share::SharedReport share_preview_command(share::ShareInput run);

// The command share_send: sends a report that share_preview produced to the build's report
// service; "this report was not previewed" otherwise, and nothing is sent.
boost::asio::awaitable<std::expected<share::Receipt, std::string>> share_send_command(share::SharedReport report);

} // namespace vessa::desktop
