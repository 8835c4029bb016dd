#include "core/censorship/site_verdict.hpp"

#include <algorithm>
#include <array>

#include "core/common/unicode_case.hpp"

namespace vessa::censorship {

namespace site_verdict_detail {

constexpr std::array<std::uint16_t, 5> kChallengeStatuses = {401, 403, 429, 451, 503};

constexpr std::array<std::string_view, 4> kChallengeMarkers = {
    "just a moment...", "cf-chl", "challenge-platform", "checking your browser"};

// The Persian entries are written as escapes: several hold zero-width non-joiners (U+200C), which
// an editor or a copy and paste would silently drop.
constexpr std::array<std::string_view, 9> kVpnPhrases = {
    "turn off your vpn",
    "disable your vpn",
    "vpn detected",
    "using a vpn",
    // فیلترشکن ("filter breaker")
    "\u0641\u06CC\u0644\u062A\u0631\u0634\u06A9\u0646",
    // "vpn خود را" ("your VPN")
    "vpn \u062E\u0648\u062F \u0631\u0627",
    // "vpn را خاموش" ("turn the VPN off")
    "vpn \u0631\u0627 \u062E\u0627\u0645\u0648\u0634",
    // "وی پی ان" (V P N spelled out, with spaces)
    "\u0648\u06CC \u067E\u06CC \u0627\u0646",
    // the same with zero-width non-joiners instead of the spaces
    "\u0648\u06CC\u200C\u067E\u06CC\u200C\u0627\u0646",
};

constexpr std::array<std::string_view, 12> kRegionPhrases = {
    "not available in your country",
    "not available in your region",
    "from your country",
    "country or region",
    "your location is not supported",
    "error code: 1009",
    "sanction",
    // "خارج از کشور" ("outside the country")
    "\u062E\u0627\u0631\u062C \u0627\u0632 \u06A9\u0634\u0648\u0631",
    // "خارج کشور"
    "\u062E\u0627\u0631\u062C \u06A9\u0634\u0648\u0631",
    // "آی‌پی خارجی" ("foreign IP") with a zero-width non-joiner inside "IP"
    "\u0622\u06CC\u200C\u067E\u06CC \u062E\u0627\u0631\u062C\u06CC",
    // "آی پی خارجی"
    "\u0622\u06CC \u067E\u06CC \u062E\u0627\u0631\u062C\u06CC",
    // "تحریم" ("sanction")
    "\u062A\u062D\u0631\u06CC\u0645",
};

bool contains_any(std::string_view text, std::span<const std::string_view> phrases)
{
    return std::ranges::any_of(phrases, [&](std::string_view phrase) { return text.find(phrase) != std::string_view::npos; });
}

bool http_answered(const std::optional<HttpStep>& http)
{
    return http && http->ok;
}

SiteVerdict response_verdict(const HttpStep& http)
{
    if (http.hint == SiteHint::vpn || http.hint == SiteHint::region) {
        return SiteVerdict::server_refused;
    }
    if (http.hint == SiteHint::bot_check) {
        return SiteVerdict::ok;
    }
    return http.status == 403 || http.status == 451 ? SiteVerdict::server_refused : SiteVerdict::ok;
}

bool confirmed_by_doh(const DohStep& doh, const std::optional<IpAddress>& address)
{
    if (doh.via == "literal" || !address || is_bogon(*address)) {
        return false;
    }
    return std::ranges::any_of(doh.addresses, [&](const std::string& text) {
        const auto parsed = parse_ip(text);
        return parsed && *parsed == *address;
    });
}

} // namespace site_verdict_detail

using namespace site_verdict_detail;

std::string error_chain_text(const HttpClientError& error)
{
    std::string text = error.text;
    for (const auto& cause : error.causes) {
        text += ": " + cause;
    }
    return text;
}

std::optional<IpAddress> prefer_ipv4(std::span<const std::string> addresses)
{
    std::optional<IpAddress> first;
    for (const auto& text : addresses) {
        const auto address = parse_ip(text);
        if (!address || is_bogon(*address)) {
            continue;
        }
        if (address->is_v4()) {
            return address;
        }
        if (!first) {
            first = address;
        }
    }
    return first;
}

std::span<const std::string_view> challenge_markers()
{
    return kChallengeMarkers;
}
std::span<const std::string_view> vpn_phrases()
{
    return kVpnPhrases;
}
std::span<const std::string_view> region_phrases()
{
    return kRegionPhrases;
}

std::optional<SiteHint> classify_block_page(std::uint16_t status, std::string_view location, std::string_view page,
    bool complete)
{
    std::string joined;
    joined.reserve(location.size() + 1 + page.size());
    joined.append(location).append("\n").append(page);
    const std::string text = to_lower_unicode(joined);
    const bool challenge_status = std::ranges::find(kChallengeStatuses, status) != kChallengeStatuses.end();
    if (challenge_status && contains_any(text, kChallengeMarkers)) {
        return SiteHint::bot_check;
    }
    const bool redirect = status >= 300 && status <= 399;
    if (!redirect && !challenge_status && !(complete && page.size() < kShortPageBytes)) {
        return std::nullopt;
    }
    if (contains_any(text, kVpnPhrases)) {
        return SiteHint::vpn;
    }
    if (contains_any(text, kRegionPhrases)) {
        return SiteHint::region;
    }
    return std::nullopt;
}

bool is_usable_answer(const ServerAnswer& answer)
{
    return answer.server.kind != resolvers::DnsServerKind::public_resolver && answer.answer == AnswerKind::ok &&
           !answer.addresses.empty();
}

bool any_usable_answer(std::span<const ServerAnswer> answers)
{
    return std::ranges::any_of(answers, is_usable_answer);
}

SiteVerdict site_verdict(bool system_ok, bool system_bogus, const DohStep& doh, std::span<const ServerAnswer> other,
    const std::optional<IpAddress>& address, const std::optional<Step>& tcp, const std::optional<TlsStep>& tls,
    const std::optional<HttpStep>& http)
{
    if (system_bogus) {
        return tcp && !http_answered(http) ? SiteVerdict::dns_and_connection_blocked : SiteVerdict::dns_poisoned;
    }
    if (!system_ok && !any_usable_answer(other)) {
        return doh.ok && doh.addresses.empty() ? SiteVerdict::not_found : SiteVerdict::dns_failed;
    }
    if (!tcp || !tcp->ok) {
        return SiteVerdict::ip_blocked;
    }
    if (tls && tls->certificate) {
        switch (*tls->certificate) {
        case CertIssue::expired:
        case CertIssue::not_valid_yet:
            return SiteVerdict::certificate_expired;
        case CertIssue::wrong_name:
            return confirmed_by_doh(doh, address) ? SiteVerdict::site_misconfigured : SiteVerdict::tls_intercepted;
        case CertIssue::unknown_issuer:
        case CertIssue::revoked:
        case CertIssue::other:
            return SiteVerdict::tls_intercepted;
        }
    }
    if (tls && tls->ok) {
        return http_answered(http) ? response_verdict(*http) : SiteVerdict::http_failed;
    }
    if (http_answered(http)) {
        return response_verdict(*http);
    }
    return http ? SiteVerdict::http_failed : SiteVerdict::tls_blocked;
}

} // namespace vessa::censorship
