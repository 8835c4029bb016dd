// The small pure decisions that give a site check's raw steps their meaning: which address to
// connect to, whether another resolver's answer can stand in for the system's, what a fetched page
// says about the visitor (bot challenge, "turn off your VPN", "not in your country"), the one
// verdict of a check, and the text of an HTTP client failure with its causes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/censorship/site_report.hpp"
#include "core/common/address.hpp"

namespace vessa::censorship {

// An HTTP client failure: its own display text and the texts of its underlying causes, from the
// outermost inwards.
struct HttpClientError {
    std::string text;
    std::vector<std::string> causes;
};

// The failure's text, then ": " and each cause's text.
std::string error_chain_text(const HttpClientError& error);

// The first publicly routable IPv4 address among the texts, else the first publicly routable
// address of any family; texts that are not addresses are skipped.
std::optional<IpAddress> prefer_ipv4(std::span<const std::string> addresses);

// Page size below which a complete page is read for VPN and region phrases whatever its status:
// block pages are short, while a large ordinary page may mention sanctions in passing.
inline constexpr std::size_t kShortPageBytes = 16'384;

// What a response says about the visitor; `location` is the "location" header's text (empty when
// absent), `page` the body as UTF-8, `complete` whether the body was read whole.
std::optional<SiteHint> classify_block_page(std::uint16_t status, std::string_view location, std::string_view page,
    bool complete);

// The phrase tables, in the order they are tried (lower-case UTF-8).
std::span<const std::string_view> challenge_markers();
std::span<const std::string_view> vpn_phrases();
std::span<const std::string_view> region_phrases();

// A resolver of the machine (not a public one) answered with addresses.
bool is_usable_answer(const ServerAnswer& answer);
bool any_usable_answer(std::span<const ServerAnswer> answers);

SiteVerdict site_verdict(bool system_ok, bool system_bogus, const DohStep& doh, std::span<const ServerAnswer> other,
    const std::optional<IpAddress>& address, const std::optional<Step>& tcp, const std::optional<TlsStep>& tls,
    const std::optional<HttpStep>& http);

} // namespace vessa::censorship
