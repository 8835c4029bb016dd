#include "core/share/report_check.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/common/unicode_case.hpp"
#include "core/share/shareable_site.hpp"

namespace vessa::share {

namespace report_check_detail {

std::optional<std::int64_t> read_number(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9 || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date (the inverse of the civil date that
// utc_day writes); the date is not checked here.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146'097 + day_of_era - 719'468;
}

// A day exactly as utc_day writes one for some start time: a real date, the year at least four
// digits, month and day two, within the range of a 64-bit millisecond time.
bool is_report_day(std::string_view day)
{
    const bool negative = day.starts_with('-');
    const std::string_view unsigned_day = negative ? day.substr(1) : day;
    const auto first = unsigned_day.find('-');
    if (first == std::string_view::npos || unsigned_day.size() != first + 6 || unsigned_day[first + 3] != '-') {
        return false;
    }
    const auto year = read_number(unsigned_day.substr(0, first));
    const auto month = read_number(unsigned_day.substr(first + 1, 2));
    const auto date = read_number(unsigned_day.substr(first + 4, 2));
    if (!year || !month || !date || *month < 1 || *month > 12 || *date < 1 || *date > 31) {
        return false;
    }
    const std::int64_t days = days_from_civil(negative ? -*year : *year, *month, *date);
    constexpr std::int64_t kDayMs = 86'400'000;
    // The last day whose first millisecond fits, and the day of the earliest millisecond (which
    // starts before it: only its last millisecond is taken below).
    constexpr std::int64_t kLastDay = std::numeric_limits<std::int64_t>::max() / kDayMs;
    constexpr std::int64_t kFirstDay = std::numeric_limits<std::int64_t>::min() / kDayMs - 1;
    if (days > kLastDay || days < kFirstDay) {
        return false;
    }
    // Written back from a millisecond of that day, a date such as 2023-02-30 or an unpadded year
    // reads differently.
    const std::int64_t inside = days >= 0 ? days * kDayMs : (days + 1) * kDayMs - 1;
    return utc_day(inside) == day;
}

std::optional<std::string> site_problem(const SharedSite& site)
{
    if (!is_shareable_site(site.site)) {
        return "the site " + site.site + " may not be shared";
    }
    if (site.hold && site.hold->code == HoldCode::site_refused) {
        return "the hold result of " + site.site + " is never shared";
    }
    if (site.hosted_country.has_value() != site.hosted_asn.has_value()) {
        return "the hosting network of " + site.site + " needs both its country and its number";
    }
    return std::nullopt;
}

} // namespace report_check_detail

using namespace report_check_detail;

std::expected<void, std::string> check_shareable_report(const SharedReport& report)
{
    const bool any_hold = std::ranges::any_of(report.sites, [](const SharedSite& site) { return site.hold.has_value(); });
    if (report.schema != 1 && report.schema != 2) {
        return std::unexpected("unknown report schema " + std::to_string(report.schema));
    }
    if (report.schema == 1 && (report.hold_only || any_hold)) {
        return std::unexpected(std::string("a report with hold results has schema 2"));
    }
    if (!is_report_day(report.day)) {
        return std::unexpected("not a report day: " + report.day);
    }
    if (to_upper_unicode(report.list_country) != report.list_country) {
        return std::unexpected("the list country is not in upper case: " + report.list_country);
    }
    for (const SharedSite& site : report.sites) {
        if (auto problem = site_problem(site)) {
            return std::unexpected(std::move(*problem));
        }
    }
    return {};
}

} // namespace vessa::share
