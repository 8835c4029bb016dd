#include "core/diagnosis/clock_skew.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <vector>

#include "core/common/ascii_text.hpp"

namespace vessa::diagnosis {

namespace clock_skew_detail {

std::optional<std::int64_t> number_in(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, auto is_separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_separator(text[i])) {
            if (i > start) {
                parts.push_back(text.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return parts;
}

} // namespace clock_skew_detail

std::optional<std::int64_t> http_date_seconds(std::string_view value)
{
    using clock_skew_detail::number_in;
    const auto parts = clock_skew_detail::split(value, is_ascii_space);
    if (parts.size() < 5) {
        return std::nullopt;
    }
    constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
        "Oct", "Nov", "Dec"};
    std::optional<unsigned> month;
    for (unsigned i = 0; i < months.size(); ++i) {
        if (parts[2] == months[i]) {
            month = i + 1;
        }
    }
    const auto day = number_in(parts[1], 1, 31);
    const auto year = number_in(parts[3], 1970, 9999);
    if (!month || !day || !year) {
        return std::nullopt;
    }
    // Split on single colons: "08::49:37" or "8:49" are not times.
    std::vector<std::string_view> clock;
    std::size_t start = 0;
    const std::string_view time = parts[4];
    for (std::size_t i = 0; i <= time.size(); ++i) {
        if (i == time.size() || time[i] == ':') {
            clock.push_back(time.substr(start, i - start));
            start = i + 1;
        }
    }
    if (clock.size() != 3) {
        return std::nullopt;
    }
    const auto hour = number_in(clock[0], 0, 23);
    const auto minute = number_in(clock[1], 0, 59);
    const auto second = number_in(clock[2], 0, 60); // 60: a leap second
    if (!hour || !minute || !second) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
        std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt; // 31 Feb and the like
    }
    const auto days = std::chrono::sys_days(date).time_since_epoch().count();
    return static_cast<std::int64_t>(days) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::optional<std::int64_t> clock_skew_seconds(std::string_view date_value, std::int64_t sent_ms, std::int64_t parsed_ms)
{
    const auto header = http_date_seconds(date_value);
    if (!header) {
        return std::nullopt;
    }
    // Both times are wall-clock milliseconds since 1970, far from overflowing when added.
    return (sent_ms + parsed_ms) / 2000 - *header;
}

} // namespace vessa::diagnosis
