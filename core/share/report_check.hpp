// What share_send accepts from the page: a report that share_preview could have made. The page
// keeps its queue of reports across restarts, so a report is judged by what it holds, not by
// whether this process showed it.
#pragma once

#include <expected>
#include <string>

#include "core/share/shared_report.hpp"

namespace vessa::share {

// Nothing wrong, or the first rule the report breaks: a site that may not be shared, a schema
// that does not match its hold results, a day that is no calendar date as the preview writes it,
// a list country not in upper case, a hold result the preview never keeps ("site_refused"), or a
// hosting network with only one of its country and number.
std::expected<void, std::string> check_shareable_report(const SharedReport& report);

} // namespace vessa::share
