#include "core/holdtest/hold_run.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/censorship/site_input.hpp"
#include "core/censorship/site_resolution.hpp"
#include "core/censorship/site_verdict.hpp"
#include "core/common/address_text.hpp"
#include "core/common/utf8.hpp"
#include "core/holdtest/hold_connection.hpp"
#include "core/holdtest/hold_exchange.hpp"
#include "core/holdtest/hold_target.hpp"
#include "core/holdtest/hold_verdict.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::holdtest {

namespace asio = boost::asio;

namespace {

constexpr std::uint64_t kBurstByteBudget = 999'999;
constexpr std::uint64_t kMostBurstRequests = 11;
constexpr std::int64_t kBurstSeconds = 14;
constexpr std::uint32_t kMostRedirects = 3;
constexpr std::chrono::milliseconds kBurstPause{250};
constexpr std::chrono::milliseconds kPacedPause{2'500};
constexpr std::array<std::uint32_t, 2> kQuietPeriods = {5, 15};

bool ends_phase(const Exchange& exchange)
{
    return is_cut(exchange.end) || exchange.challenged;
}

struct ControlOutcome {
    std::vector<Connection> rows;
    std::vector<Exchange> exchanges;
};

asio::awaitable<ControlOutcome> run_control_connection(const HoldContext& context, std::string path, std::uint8_t index)
{
    ControlOutcome outcome;
    std::vector<ByteSample> discarded;
    auto opening = open_hold_connection(context, outcome.rows, index);
    auto stream = co_await std::move(opening);
    if (!stream) {
        co_return outcome;
    }
    auto control = run_hold_exchange(context, *stream, path, discarded, exchange_settings_for(ExchangePhase::control));
    Exchange first = co_await std::move(control);
    const bool go_on = index == 3 && first.end == ExchangeEnd::complete && !first.challenged && !stream->closed;
    outcome.exchanges.push_back(std::move(first));
    if (go_on) {
        co_await sleep_for(kPacedPause);
        auto paced = run_hold_exchange(context, *stream, path, discarded, exchange_settings_for(ExchangePhase::paced));
        outcome.exchanges.push_back(co_await std::move(paced));
    }
    co_return outcome;
}

// The held connection's lists, filled by the burst and the quiet periods.
struct HeldLine {
    std::vector<Connection> rows;
    std::vector<Exchange> exchanges;
    std::vector<ByteSample> samples;
};

struct BurstEnd {
    bool quiet_periods = false; // false when the burst ended in a way that skips them
    std::string current_path;   // where followed redirects led
};

asio::awaitable<BurstEnd> run_burst(const HoldContext& context, HeldLine& line, HoldStream& held,
    const std::string& request_path, const std::optional<std::string>& large_path)
{
    const Instant burst_start = MonotonicClock::now();
    std::uint64_t requests = 0;
    std::uint64_t byte_total = 0;
    std::string current_path = request_path;
    std::uint32_t redirects = 0;
    std::uint8_t replacement = 0;
    while (true) {
        const std::string path = large_path && requests > 0 ? *large_path : current_path;
        auto running = run_hold_exchange(context, held, path, line.samples, exchange_settings_for(ExchangePhase::burst));
        Exchange exchange = co_await std::move(running);
        ++requests;
        byte_total += exchange.bytes;
        if (exchange.location && context.follow_redirects) {
            auto next = hold_url(context.host, path, *exchange.location);
            if (next && redirects < kMostRedirects && *next != path) {
                current_path = std::move(*next);
                ++redirects;
            }
        }
        const bool stop_here = ends_phase(exchange);
        line.exchanges.push_back(std::move(exchange));
        if (stop_here) {
            co_return BurstEnd{false, current_path};
        }
        const auto burst_seconds =
            std::chrono::duration_cast<std::chrono::seconds>(MonotonicClock::now() - burst_start).count();
        if (byte_total > kBurstByteBudget || requests > kMostBurstRequests || burst_seconds > kBurstSeconds) {
            co_return BurstEnd{true, current_path};
        }
        co_await sleep_for(kBurstPause);
        if (held.closed) {
            replacement = replacement == 0 ? kFirstReplacement : static_cast<std::uint8_t>(replacement + 1);
            if (replacement > kLastReplacement) {
                // The quiet periods find the connection closed and do nothing.
                co_return BurstEnd{true, current_path};
            }
            auto opening = open_hold_connection(context, line.rows, replacement);
            auto fresh = co_await std::move(opening);
            if (!fresh) {
                co_return BurstEnd{false, current_path};
            }
            held = std::move(*fresh);
        }
    }
}

asio::awaitable<void> run_quiet_periods(const HoldContext& context, HeldLine& line, HoldStream& held,
    const std::string& current_path)
{
    for (const std::uint32_t seconds : kQuietPeriods) {
        if (held.closed) {
            co_return;
        }
        const std::uint32_t wait_start = elapsed_ms(context.started);
        auto watching = watch_idle_connection(held, seconds);
        auto ended = co_await std::move(watching);
        if (ended) {
            Exchange record;
            record.conn = held.index;
            record.phase = ExchangePhase::idle;
            record.idle_s = seconds;
            record.sent = false;
            record.sent_ms = wait_start;
            record.done_ms = elapsed_ms(context.started);
            record.end = ended->end;
            record.error = ended->error;
            line.exchanges.push_back(std::move(record));
            co_return;
        }
        auto running = run_hold_exchange(context, held, current_path, line.samples, exchange_settings_for(ExchangePhase::idle));
        Exchange exchange = co_await std::move(running);
        exchange.idle_s = seconds;
        const bool stop_here = ends_phase(exchange);
        line.exchanges.push_back(std::move(exchange));
        if (stop_here) {
            co_return;
        }
    }
}

} // namespace

asio::awaitable<std::optional<IpAddress>> resolve_hold_address(std::string host)
{
    if (auto literal = parse_ip(host)) {
        co_return literal;
    }
    auto system_lookup = censorship::system_dns_step(host);
    const auto system = co_await std::move(system_lookup);
    if (system.ok && !system.bogus) {
        if (auto address = censorship::prefer_ipv4(system.addresses)) {
            co_return address;
        }
    }
    auto doh_lookup = censorship::doh_lookup(host);
    const auto doh = co_await std::move(doh_lookup);
    co_return censorship::prefer_ipv4(doh.addresses);
}

asio::awaitable<HoldReport> run_hold_test(HoldInput input, std::optional<IpAddress> address, bool follow_redirects)
{
    const Instant start = MonotonicClock::now();
    const auto normalized = censorship::normalize_site_input(input.site);
    const std::string host = normalized ? *normalized : std::string(trim_unicode_space(input.site));

    HoldReport report;
    report.site = host;
    const auto request_path = validate_hold_path(input.path);
    std::optional<std::string> large_path;
    bool large_path_refused = false;
    const std::string_view large_text = input.large_path ? trim_unicode_space(*input.large_path) : std::string_view();
    if (!large_text.empty()) {
        auto accepted = validate_hold_path(std::string(large_text));
        if (accepted) {
            large_path = std::move(*accepted);
        } else {
            large_path_refused = true;
        }
    } else {
        large_path = large_path_for(host);
    }
    report.path = request_path ? *request_path : std::string();
    report.large_path = large_path;
    if (!request_path || large_path_refused) {
        report.error = "bad_path";
        co_return report;
    }
    if (!censorship::normalize_site_input(host)) {
        report.error = "bad_site";
        co_return report;
    }

    const auto host_ip = parse_ip(host);
    if (!address) {
        auto resolving = resolve_hold_address(host);
        address = co_await std::move(resolving);
    }
    if (!address) {
        report.error = "no_address";
        report.result.code = HoldCode::site_failed;
        report.ms = elapsed_ms(start);
        co_return report;
    }
    report.address = address_text(*address);
    const HoldContext context{host, start, std::string(hold_user_agent(host)), *address, follow_redirects, host_ip};

    HeldLine line;
    {
        auto opening = open_hold_connection(context, line.rows, kHeldConnection);
        auto held = co_await std::move(opening);
        if (held) {
            auto bursting = run_burst(context, line, *held, *request_path, large_path);
            const BurstEnd burst = co_await std::move(bursting);
            if (burst.quiet_periods) {
                // Idle exchanges ask for the path the burst ended on, never the large path.
                auto quiet = run_quiet_periods(context, line, *held, burst.current_path);
                co_await std::move(quiet);
            }
        }
        // The held connection closes here, before the control connections open.
    }

    const bool challenged = std::any_of(line.exchanges.begin(), line.exchanges.end(),
        [](const Exchange& exchange) { return exchange.challenged; });
    if (!challenged) {
        std::vector<asio::awaitable<ControlOutcome>> controls;
        for (std::uint8_t index = 1; index <= 3; ++index) {
            controls.push_back(run_control_connection(context, *request_path, index));
        }
        auto running = run_all(std::move(controls));
        auto outcomes = co_await std::move(running);
        for (auto& outcome : outcomes) {
            line.rows.insert(line.rows.end(), outcome.rows.begin(), outcome.rows.end());
        }
        for (auto& outcome : outcomes) {
            line.exchanges.insert(line.exchanges.end(), outcome.exchanges.begin(), outcome.exchanges.end());
        }
    }

    std::stable_sort(line.rows.begin(), line.rows.end(),
        [](const Connection& a, const Connection& b) { return a.index < b.index; });
    report.result = hold_verdict(line.rows, line.exchanges);
    std::uint32_t start_ms = 0;
    for (const auto& row : line.rows) {
        if (row.index == kHeldConnection) {
            start_ms = row.opened_ms;
            break;
        }
    }
    report.timeline = hold_timeline(line.samples, start_ms);
    report.connections = std::move(line.rows);
    report.exchanges = std::move(line.exchanges);
    report.ms = elapsed_ms(start);
    co_return report;
}

} // namespace vessa::holdtest
