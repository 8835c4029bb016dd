#include "core/common/csv.hpp"

#include <cstdio>
#include <cstdlib>

namespace vessa {

std::string csv_field(std::string_view text)
{
    std::string field;
    // Spreadsheets also skip a leading tab or carriage return and then read what follows as a
    // formula, so a cell starting with either is kept from that too.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        field.push_back('\'');
    }
    field.append(text);
    if (field.find_first_of(",\"\n\r") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

namespace {

// Division rounding toward minus infinity, for times before 1970.
constexpr std::int64_t floor_div(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The proleptic Gregorian date of a day count since 1970-01-01 (the era arithmetic of the
// well-known days-to-civil algorithm, exact for every 64-bit millisecond value's day).
constexpr CivilDate civil_from_days(std::int64_t days)
{
    days += 719'468;
    const std::int64_t era = floor_div(days, 146'097);
    const std::int64_t day_of_era = days - era * 146'097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

} // namespace

std::string utc_timestamp_ms(std::int64_t epoch_ms)
{
    const std::int64_t seconds = floor_div(epoch_ms, 1'000);
    // The remainder itself: seconds * 1000 would overflow at the type's lowest value.
    const auto millis = static_cast<unsigned>((epoch_ms % 1'000 + 1'000) % 1'000);
    const std::int64_t days = floor_div(seconds, 86'400);
    const auto second_of_day = static_cast<unsigned>(seconds - days * 86'400);
    const CivilDate date = civil_from_days(days);
    char text[64];
    const unsigned long long year_digits = date.year < 0 ? 0ULL - static_cast<unsigned long long>(date.year)
                                                         : static_cast<unsigned long long>(date.year);
    std::snprintf(text, sizeof text, "%s%04llu-%02u-%02uT%02u:%02u:%02u.%03uZ", date.year < 0 ? "-" : "", year_digits,
        date.month, date.day, second_of_day / 3'600, second_of_day / 60 % 60, second_of_day % 60, millis);
    return text;
}

} // namespace vessa
