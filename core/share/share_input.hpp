// A saved site-check run as the page hands it to share_preview: read strictly (every nested record
// under its own reader's rules), then only a few of its facts reach the shared report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/censorship/network_context.hpp"
#include "core/censorship/site_report.hpp"
#include "core/dnsintercept/interception_records.hpp"
#include "core/holdtest/hold_records.hpp"
#include "core/json/decode.hpp"
#include "core/share/shared_report.hpp"

namespace vessa::share {

// One site check of the run with its hold-test result, read through the hold test's own reader.
struct ShareResult {
    censorship::SiteReport report;
    std::optional<holdtest::HoldResult> hold;
};

struct ShareInput {
    std::string app;
    std::string app_version;
    std::int64_t started_at = 0;
    std::string country;
    std::optional<censorship::NetworkContext> network;
    std::optional<censorship::Assessment> connectivity;
    std::optional<dnsintercept::InterceptionReport> dns;
    std::vector<ShareResult> results;
    std::optional<bool> via_vpn;
    bool hold_only = false;

    static json::Decoded<ShareInput> from_json(const json::Json& value);
};

// The report of a run: the selected results (all, or those with a hold code when the run is
// shared for its hold results) without the sites that may not be shared; `schema` counts only the
// sites that are shared.
SharedReport build_shared_report(const ShareInput& run);

} // namespace vessa::share
