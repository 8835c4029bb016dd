// Preparing and guarding a hold test: the request paths it accepts, where a redirect may take it,
// the user agent it sends, the large download it asks for when the site has one, and the
// cooldown that lets each host be tested at most once in 600 s per process.
#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/censorship/site_steps.hpp"
#include "core/common/clock.hpp"
#include "core/holdtest/hold_records.hpp"

namespace vessa::holdtest {

inline constexpr std::size_t kMostHoldPathBytes = 512;
inline constexpr std::chrono::seconds kHoldCooldown{600};

// The CDN speed-test host, whose download endpoint makes the large path.
inline constexpr std::string_view kSpeedTestHost = "speed.cloudflare.com";
inline constexpr std::string_view kLargeDownloadPath = "/__down?bytes=1000000";

// The site check's desktop browser agent.
inline constexpr std::string_view kBrowserAgent = censorship::kBrowserUserAgent;
inline constexpr std::string_view kSiblingAgent = "Tavrin-Kestrelin/0.9.98 (+https://tavrin.com/kestrelin)";

// The trimmed path ("/" for none or blank) when it begins with "/", is at most 512 bytes and is
// printable ASCII without the space; else the error "bad_path".
std::expected<std::string, std::string> validate_hold_path(const std::optional<std::string>& path);

// The request path a redirect from `current_path` to `target` leads to, when it stays on the same
// host over HTTPS on port 443 and its path is acceptable.
std::optional<std::string> hold_url(std::string_view host, std::string_view current_path, std::string_view target);

std::string_view hold_user_agent(std::string_view host);

std::optional<std::string> large_path_for(std::string_view host);

// The hosts tested in this process and when their last admitted test began. Never shrinks.
class HoldCooldowns {
public:
    // Admits the host (recording `now`) unless its last admitted test began less than 600 s
    // before `now`.
    bool admit(const std::string& host, Instant now);

private:
    std::mutex mutex_;
    std::map<std::string, Instant, std::less<>> started_; // guarded by mutex_
};

// The process-wide table, made on first use.
HoldCooldowns& hold_cooldowns();

// The refusal report of a host still cooling down.
HoldReport cooldown_refusal(const std::string& host);

// Nothing when the test of `host` (exactly as given) is admitted now, else the refusal report.
std::optional<HoldReport> check_hold_cooldown(const std::string& host);

} // namespace vessa::holdtest
