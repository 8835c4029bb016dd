// The community aggregate of shared reports, optionally for one country: fetched from the report
// service, checked only for its outer shape, kept for five minutes per country, and handed to the
// page as text. Failures are never kept.
#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace vessa::explorer {

inline constexpr std::chrono::seconds kAggregateFreshFor{300};

// Two ASCII letters after trimming, upper-cased; anything else is no country.
std::optional<std::string> normalize_aggregate_country(const std::optional<std::string>& country);

class AggregateCache {
public:
    // The text stored for `country` (empty for none) fewer than 300 whole seconds before `now`.
    std::optional<std::string> fresh(const std::string& country, std::chrono::steady_clock::time_point now) const;
    void store(const std::string& country, std::chrono::steady_clock::time_point at, std::string text);

private:
    struct Entry {
        std::chrono::steady_clock::time_point at;
        std::string text;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// The process-wide cache of the command.
AggregateCache& aggregate_cache();

// One pass over `origins` (GET origin + "/api/kestrelin/aggregate", with ?country=XX when given):
// the first reply that passes the shape check, or the last failure ("no host" without origins).
std::expected<std::string, std::string> fetch_aggregate(const std::vector<std::string>& origins,
    const std::optional<std::string>& country);

// The answer for `country` from `cache` when fresh, else fetched and stored.
std::expected<std::string, std::string> aggregate_for(AggregateCache& cache, const std::vector<std::string>& origins,
    const std::optional<std::string>& country, std::chrono::steady_clock::time_point now);

// The command explorer_aggregate, against the build's report service.
boost::asio::awaitable<std::expected<std::string, std::string>> explorer_aggregate(std::optional<std::string> country);

} // namespace vessa::explorer
