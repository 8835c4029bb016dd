#include "core/explorer/explorer_aggregate.hpp"

#include "core/common/maker_service.hpp"
#include "core/common/service_http.hpp"
#include "core/explorer/aggregate_shape.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::explorer {

namespace {

constexpr long kAggregateLimitMs = 15'000;
// The aggregate groups reports by country and network; a few MiB is far beyond what it holds.
constexpr std::size_t kAggregateBodyCap = 8 << 20;

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::optional<std::string> normalize_aggregate_country(const std::optional<std::string>& country)
{
    if (!country) {
        return std::nullopt;
    }
    std::string_view text = *country;
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
    if (text.size() != 2 || !is_ascii_letter(text[0]) || !is_ascii_letter(text[1])) {
        return std::nullopt;
    }
    std::string code(text);
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return code;
}

std::optional<std::string> AggregateCache::fresh(const std::string& country, std::chrono::steady_clock::time_point now) const
{
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(country);
    if (found == entries_.end() || now < found->second.at
        || std::chrono::duration_cast<std::chrono::seconds>(now - found->second.at) >= kAggregateFreshFor) {
        return std::nullopt;
    }
    return found->second.text;
}

void AggregateCache::store(const std::string& country, std::chrono::steady_clock::time_point at, std::string text)
{
    const std::lock_guard lock(mutex_);
    entries_[country] = Entry{at, std::move(text)};
}

AggregateCache& aggregate_cache()
{
    static AggregateCache cache;
    return cache;
}

std::expected<std::string, std::string> fetch_aggregate(const std::vector<std::string>& origins,
    const std::optional<std::string>& country)
{
    auto make_request = [&](const std::string& origin) {
        ServiceRequest request;
        request.url = origin + "/api/kestrelin/aggregate";
        if (country) {
            request.url += "?country=" + *country;
        }
        request.limit_ms = kAggregateLimitMs;
        request.body_cap = kAggregateBodyCap;
        return request;
    };
    auto read = [](const std::string& origin, ServiceResponse response) -> std::expected<std::string, std::string> {
        if (response.body_error) {
            return std::unexpected(service_failure(origin, *response.body_error));
        }
        if (auto shape = parse_aggregate_shape(response.body); !shape) {
            return std::unexpected("unexpected answer from " + service_failure(origin, shape.error()));
        }
        return std::move(response.body);
    };
    return ask_service_origins<std::string>(origins, "no host", make_request, read);
}

std::expected<std::string, std::string> aggregate_for(AggregateCache& cache, const std::vector<std::string>& origins,
    const std::optional<std::string>& country, std::chrono::steady_clock::time_point now)
{
    const std::string key = country.value_or("");
    if (auto cached = cache.fresh(key, now)) {
        return std::move(*cached);
    }
    auto answer = fetch_aggregate(origins, country);
    if (answer) {
        cache.store(key, now, *answer);
    }
    return answer;
}

boost::asio::awaitable<std::expected<std::string, std::string>> explorer_aggregate(std::optional<std::string> country)
{
    auto fetch = [country = normalize_aggregate_country(country)] {
        return aggregate_for(aggregate_cache(), maker_origins(), country, std::chrono::steady_clock::now());
    };
    co_return co_await run_blocking(std::move(fetch));
}

} // namespace vessa::explorer
