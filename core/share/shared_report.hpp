// The anonymous report a user may share from a finished site-check run: per selected site its
// verdict and the few facts that show how a block looked, plus the network's country and number,
// the calendar day and the application's name and version. No address, resolver, time of day,
// duration, error text, run id or list name is ever part of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/censorship/site_report.hpp"
#include "core/holdtest/hold_records.hpp"
#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::share {

using censorship::CertIssue;
using censorship::ReachScope;
using censorship::SiteHint;
using censorship::SiteVerdict;
using holdtest::HoldCode;

// A hold-test verdict without its control counts.
struct SharedHold {
    HoldCode code = HoldCode::hold_ok;
    bool reset_later = false;
    std::optional<std::uint64_t> bytes_before_cut;
    std::optional<std::uint32_t> ms_before_cut;
    std::optional<std::uint32_t> idle_s;
    std::optional<std::uint32_t> reset_after_ms;
    std::uint64_t total_bytes = 0;
    std::optional<std::uint32_t> kbps;

    static json::Decoded<SharedHold> from_json(const json::Json& value);
    friend bool operator==(const SharedHold&, const SharedHold&) = default;
};

struct SharedSite {
    std::string site;
    SiteVerdict verdict = SiteVerdict::ok;
    bool works_with_other_dns = false;
    bool dns_differs = false;
    std::optional<std::uint16_t> http_status;
    std::optional<SiteHint> hint;
    std::optional<CertIssue> certificate;
    std::optional<std::string> hosted_country;
    std::optional<std::uint32_t> hosted_asn;
    std::optional<SharedHold> hold;

    static json::Decoded<SharedSite> from_json(const json::Json& value);
    friend bool operator==(const SharedSite&, const SharedSite&) = default;
};

struct SharedReport {
    std::uint32_t schema = 1;
    std::string app;
    std::string app_version;
    std::string day;
    std::string list_country;
    std::optional<std::string> country;
    std::optional<std::uint32_t> asn;
    std::optional<std::string> network_name;
    std::optional<ReachScope> scope;
    std::optional<bool> dns_intercepted;
    std::optional<bool> via_vpn;
    bool hold_only = false;
    std::vector<SharedSite> sites;

    // Keys in declared order; a none is null except that `viaVpn`, `holdOnly` (false), `hold` and
    // the optional hold figures are left out.
    json::Json to_json() const;
    static json::Decoded<SharedReport> from_json(const json::Json& value);
    friend bool operator==(const SharedReport&, const SharedReport&) = default;
};

// The compact JSON text of the report: what the page is shown and what is sent.
std::string write_shared_report(const SharedReport& report);

// The UTC calendar day of `started_at_ms` (milliseconds since the Unix epoch, rounded down to the
// day): "1970-01-01", "1969-12-31", the year at least four digits.
std::string utc_day(std::int64_t started_at_ms);

} // namespace vessa::share
