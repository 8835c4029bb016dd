// Sending a shared report to the maker's report service.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/share/shared_report.hpp"

namespace vessa::share {

struct Receipt {
    std::string id;
    std::string host;

    json::Json to_json() const;
};

inline constexpr long kReportLimitMs = 20'000;

// POSTs the report's compact text to each origin + "/api/kestrelin/reports" in turn until one
// accepts it, each exchange within `limit_ms`; the last failure's text otherwise ("no report host"
// without origins). Blocking.
std::expected<Receipt, std::string> send_report(const SharedReport& report, const std::vector<std::string>& origins,
    long limit_ms = kReportLimitMs);

} // namespace vessa::share
