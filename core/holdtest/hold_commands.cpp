#include "core/holdtest/hold_commands.hpp"

#include <optional>
#include <vector>

#include "core/censorship/site_input.hpp"
#include "core/common/address_text.hpp"
#include "core/common/utf8.hpp"
#include "core/holdtest/hold_run.hpp"
#include "core/holdtest/hold_target.hpp"
#include "core/runtime/run_all.hpp"

namespace vessa::holdtest {

namespace asio = boost::asio;

namespace {

std::string hold_host_of(const std::string& site)
{
    auto normalized = censorship::normalize_site_input(site);
    return normalized ? std::move(*normalized) : std::string(trim_unicode_space(site));
}

// Whether the run would go past its input checks. Only such a test takes the host's cooldown, so
// that a mistyped path or site does not lock the host for ten minutes.
bool hold_input_runs(const HoldInput& input, const std::string& host)
{
    if (!validate_hold_path(input.path)) {
        return false;
    }
    if (input.large_path && !trim_unicode_space(*input.large_path).empty() && !validate_hold_path(input.large_path)) {
        return false;
    }
    return censorship::normalize_site_input(host).has_value();
}

bool is_connection_cut(std::optional<HoldCode> code)
{
    return code == HoldCode::cut_after_bytes || code == HoldCode::cut_after_time || code == HoldCode::idle_killed;
}

CompareCode compare_code(const HoldReport& site_test, const HoldReport& control_test)
{
    const auto site_code = site_test.result.code;
    const auto control_code = control_test.result.code;
    const bool control_opened = std::any_of(control_test.connections.begin(), control_test.connections.end(),
        [](const Connection& row) { return row.index == kHeldConnection && row.ok; });
    if (!site_code || !control_code || site_code == HoldCode::site_failed || control_code == HoldCode::site_failed ||
        !control_opened) {
        return CompareCode::not_comparable;
    }
    if (is_connection_cut(site_code)) {
        return is_connection_cut(control_code) ? CompareCode::cut_by_address : CompareCode::cut_by_name;
    }
    return CompareCode::no_cut;
}

} // namespace

asio::awaitable<HoldReport> hold_test(HoldInput input)
{
    const std::string host = hold_host_of(input.site);
    if (hold_input_runs(input, host)) {
        if (auto refusal = check_hold_cooldown(host)) {
            co_return std::move(*refusal);
        }
    }
    auto running = run_hold_test(std::move(input), std::nullopt, true);
    co_return co_await std::move(running);
}

asio::awaitable<CompareReport> hold_compare(std::string site, std::string control)
{
    const Instant start = MonotonicClock::now();
    CompareReport report;
    report.site = hold_host_of(site);
    report.control = hold_host_of(control);
    const bool site_valid = censorship::normalize_site_input(report.site).has_value();
    if (site_valid) {
        if (auto refusal = check_hold_cooldown(report.site)) {
            report.site_test = std::move(*refusal);
            co_return report;
        }
    }
    std::optional<IpAddress> address;
    if (site_valid) {
        auto resolving = resolve_hold_address(report.site);
        address = co_await std::move(resolving);
    }
    // Every request of both tests asks for "/".
    const auto input_for = [](const std::string& host) { return HoldInput{host, std::string("/"), std::string("/")}; };
    if (!address) {
        auto running = run_hold_test(input_for(report.site), std::nullopt, false);
        report.site_test = co_await std::move(running);
        report.ms = elapsed_ms(start);
        co_return report;
    }
    std::vector<asio::awaitable<HoldReport>> tests;
    tests.push_back(run_hold_test(input_for(report.site), address, false));
    tests.push_back(run_hold_test(input_for(report.control), address, false));
    auto running = run_all(std::move(tests));
    auto reports = co_await std::move(running);
    report.address = address_text(*address);
    report.code = compare_code(reports[0], reports[1]);
    report.site_test = std::move(reports[0]);
    report.control_test = std::move(reports[1]);
    report.ms = elapsed_ms(start);
    co_return report;
}

asio::awaitable<json::Json> hold_test_command(HoldInput input)
{
    auto running = hold_test(std::move(input));
    const HoldReport report = co_await std::move(running);
    co_return to_json(report);
}

asio::awaitable<json::Json> hold_compare_command(std::string site, std::string control)
{
    auto running = hold_compare(std::move(site), std::move(control));
    const CompareReport report = co_await std::move(running);
    co_return to_json(report);
}

} // namespace vessa::holdtest
