#include "core/holdtest/hold_target.hpp"

#include <algorithm>

#include "core/censorship/starter_sites.hpp"
#include "core/common/address.hpp"
#include "core/common/utf8.hpp"
#include "core/net/web_url.hpp"

namespace vessa::holdtest {

std::expected<std::string, std::string> validate_hold_path(const std::optional<std::string>& path)
{
    const std::string_view trimmed = path ? trim_unicode_space(*path) : std::string_view();
    if (trimmed.empty()) {
        return std::string("/");
    }
    const bool printable = std::all_of(trimmed.begin(), trimmed.end(),
        [](char c) { return static_cast<unsigned char>(c) >= 0x21 && static_cast<unsigned char>(c) <= 0x7e; });
    if (trimmed.front() != '/' || trimmed.size() > kMostHoldPathBytes || !printable) {
        return std::unexpected(std::string("bad_path"));
    }
    return std::string(trimmed);
}

std::optional<std::string> hold_url(std::string_view host, std::string_view current_path, std::string_view target)
{
    // An IPv6 host goes in brackets, so that redirects on such a host can be followed too.
    const auto address = parse_ip(host);
    const std::string authority = address && address->is_v6() ? "[" + std::string(host) + "]" : std::string(host);
    const auto base = net::parse_web_url("https://" + authority + std::string(current_path));
    if (!base) {
        return std::nullopt;
    }
    const auto next = net::resolve_web_url(*base, target);
    if (!next || next->scheme != "https" || next->host != base->host || next->effective_port() != 443) {
        return std::nullopt;
    }
    std::string path = next->path;
    if (next->query) {
        path += "?" + *next->query;
    }
    auto accepted = validate_hold_path(path);
    if (!accepted) {
        return std::nullopt;
    }
    return std::move(*accepted);
}

std::string_view hold_user_agent(std::string_view host)
{
    for (const auto country : censorship::starter_country_codes()) {
        if (censorship::listed_as_tavrin_or_cdn(country, host)) {
            return kSiblingAgent;
        }
    }
    // "OTHER" names no country, so it selects the default list.
    if (censorship::listed_as_tavrin_or_cdn("OTHER", host)) {
        return kSiblingAgent;
    }
    return kBrowserAgent;
}

std::optional<std::string> large_path_for(std::string_view host)
{
    if (host == kSpeedTestHost) {
        return std::string(kLargeDownloadPath);
    }
    return std::nullopt;
}

bool HoldCooldowns::admit(const std::string& host, Instant now)
{
    const std::lock_guard lock(mutex_);
    const auto found = started_.find(host);
    if (found != started_.end() && now - found->second < kHoldCooldown) {
        return false;
    }
    started_.insert_or_assign(host, now);
    return true;
}

HoldCooldowns& hold_cooldowns()
{
    static HoldCooldowns table;
    return table;
}

HoldReport cooldown_refusal(const std::string& host)
{
    HoldReport report;
    report.site = host;
    report.error = "cooldown";
    return report;
}

std::optional<HoldReport> check_hold_cooldown(const std::string& host)
{
    if (hold_cooldowns().admit(host, MonotonicClock::now())) {
        return std::nullopt;
    }
    return cooldown_refusal(host);
}

} // namespace vessa::holdtest
