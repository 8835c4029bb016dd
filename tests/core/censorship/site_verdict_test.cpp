#include "core/censorship/site_verdict.hpp"

#include <gtest/gtest.h>

#include "core/common/utf8.hpp"

namespace vessa::censorship {
namespace {

std::u32string phrase_code_points(std::string_view text)
{
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto point = code_point_at(text, at);
        out.push_back(point.value);
        at += point.length;
    }
    return out;
}

std::string phrase_utf8(std::u32string_view points)
{
    std::string out;
    for (const char32_t c : points) {
        append_code_point(out, c);
    }
    return out;
}

// The non-ASCII phrases as code points, so that a dropped zero-width non-joiner shows here.
TEST(BlockPagePhrases, PersianEntriesHoldTheirExactCodePoints)
{
    const auto vpn = vpn_phrases();
    ASSERT_EQ(vpn.size(), 9U);
    EXPECT_EQ(vpn[0], "turn off your vpn");
    EXPECT_EQ(phrase_code_points(vpn[4]), U"\u0641\u06CC\u0644\u062A\u0631\u0634\u06A9\u0646");
    EXPECT_EQ(phrase_code_points(vpn[5]), U"vpn \u062E\u0648\u062F \u0631\u0627");
    EXPECT_EQ(phrase_code_points(vpn[6]), U"vpn \u0631\u0627 \u062E\u0627\u0645\u0648\u0634");
    EXPECT_EQ(phrase_code_points(vpn[7]), U"\u0648\u06CC \u067E\u06CC \u0627\u0646");
    EXPECT_EQ(phrase_code_points(vpn[8]), U"\u0648\u06CC\u200C\u067E\u06CC\u200C\u0627\u0646");
    const auto region = region_phrases();
    ASSERT_EQ(region.size(), 12U);
    EXPECT_EQ(region[6], "sanction");
    EXPECT_EQ(phrase_code_points(region[7]), U"\u062E\u0627\u0631\u062C \u0627\u0632 \u06A9\u0634\u0648\u0631");
    EXPECT_EQ(phrase_code_points(region[8]), U"\u062E\u0627\u0631\u062C \u06A9\u0634\u0648\u0631");
    EXPECT_EQ(phrase_code_points(region[9]), U"\u0622\u06CC\u200C\u067E\u06CC \u062E\u0627\u0631\u062C\u06CC");
    EXPECT_EQ(phrase_code_points(region[10]), U"\u0622\u06CC \u067E\u06CC \u062E\u0627\u0631\u062C\u06CC");
    EXPECT_EQ(phrase_code_points(region[11]), U"\u062A\u062D\u0631\u06CC\u0645");
    EXPECT_EQ(challenge_markers().size(), 4U);
}

TEST(ClassifyBlockPage, ChallengeFirstThenPhrasesOnlyWhereThePageCanBeABlockPage)
{
    const std::string vpn_fa_joined = phrase_utf8(U"\u0648\u06CC\u200C\u067E\u06CC\u200C\u0627\u0646");
    const std::string vpn_fa_spaced = phrase_utf8(U"\u0648\u06CC \u067E\u06CC \u0627\u0646");
    const std::string vpn_fa_bare = phrase_utf8(U"\u0648\u06CC\u067E\u06CC\u0627\u0646");
    const std::string padding_short(16'383 - 12, 'x');
    const std::string padding_long(16'384 - 12, 'x');
    struct Case {
        std::uint16_t status;
        std::string location;
        std::string page;
        bool complete;
        std::optional<SiteHint> expected;
    };
    const Case cases[] = {
        {403, "", "<title>Just A Moment...</title>", true, SiteHint::bot_check},
        {403, "", std::string(200'000, 'y') + "cf-chl", false, SiteHint::bot_check},
        {200, "", "<title>Just a moment...</title>", true, std::nullopt},
        {403, "", "just a moment... turn off your vpn", true, SiteHint::bot_check},
        {200, "", padding_short + "VPN Detected", true, SiteHint::vpn},
        {200, "", padding_long + "VPN Detected", true, std::nullopt},
        {200, "", "vpn detected", false, std::nullopt},
        {302, "https://block.example/sanction", "", false, SiteHint::region},
        {451, "", std::string(70'000, 'z') + "not available in your country", false, SiteHint::region},
        {200, "", "turn off your vpn; not available in your region", true, SiteHint::vpn},
        {200, "", vpn_fa_joined, true, SiteHint::vpn},
        {200, "", vpn_fa_spaced, true, SiteHint::vpn},
        {200, "", vpn_fa_bare, true, std::nullopt},
        {200, "", "an ordinary page", true, std::nullopt},
        {503, "", "Error code: 1009", true, SiteHint::region},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_block_page(c.status, c.location, c.page, c.complete), c.expected)
            << c.status << " " << c.page.substr(c.page.size() > 40 ? c.page.size() - 40 : 0);
    }
}

TEST(PreferIpv4, FirstPublicIpv4ElseFirstPublicAddress)
{
    const auto pick = [](std::vector<std::string> texts) { return prefer_ipv4(texts); };
    EXPECT_EQ(pick({"10.0.0.1", "2001:4860::1", "8.8.8.8"}), parse_ip("8.8.8.8"));
    EXPECT_EQ(pick({"2001:4860::1", "not an address"}), parse_ip("2001:4860::1"));
    EXPECT_EQ(pick({"192.168.1.1", "fe80::1", "127.0.0.1"}), std::nullopt);
    EXPECT_EQ(pick({}), std::nullopt);
}

ServerAnswer resolver_answer(resolvers::DnsServerKind kind, AnswerKind outcome, std::vector<std::string> addresses)
{
    return ServerAnswer{.server = {.name = "x", .address = *parse_ip("192.168.1.1"), .kind = kind},
        .answer = outcome, .addresses = std::move(addresses)};
}

TEST(UsableAnswer, OnlyTheMachinesOwnResolversWithAddresses)
{
    using resolvers::DnsServerKind;
    EXPECT_FALSE(is_usable_answer(resolver_answer(DnsServerKind::public_resolver, AnswerKind::ok, {"1.2.3.4"})));
    EXPECT_FALSE(is_usable_answer(resolver_answer(DnsServerKind::router, AnswerKind::ok, {})));
    EXPECT_FALSE(is_usable_answer(resolver_answer(DnsServerKind::router, AnswerKind::fake, {"10.0.0.1"})));
    EXPECT_TRUE(is_usable_answer(resolver_answer(DnsServerKind::router, AnswerKind::ok, {"1.2.3.4"})));
    EXPECT_TRUE(is_usable_answer(resolver_answer(DnsServerKind::system, AnswerKind::ok, {"1.2.3.4"})));
    EXPECT_FALSE(any_usable_answer({}));
}

TEST(SiteVerdict, RulesInOrder)
{
    using resolvers::DnsServerKind;
    const DohStep doh_with{.ok = true, .addresses = {"93.184.216.34"}, .via = "cloudflare-dns.com"};
    const DohStep doh_empty{.ok = true, .via = "cloudflare-dns.com"};
    const DohStep doh_failed{.ok = false, .error = "x"};
    const DohStep literal{.ok = true, .addresses = {"93.184.216.34"}, .via = "literal"};
    const std::vector<ServerAnswer> none;
    const std::vector<ServerAnswer> router_ok = {resolver_answer(DnsServerKind::router, AnswerKind::ok, {"93.184.216.34"})};
    const auto address = parse_ip("93.184.216.34");
    const auto other_address = parse_ip("93.184.216.99");
    const Step tcp_ok{.ok = true};
    const Step tcp_failed{.ok = false, .error = "timeout"};
    const TlsStep tls_ok{.ok = true};
    const TlsStep tls_alert{.ok = false, .error = "alert"};
    const auto tls_issue = [](CertIssue issue) { return TlsStep{.ok = false, .error = "x", .certificate = issue}; };
    const auto http = [](std::uint16_t status, std::optional<SiteHint> hint = std::nullopt) {
        return HttpStep{.ok = true, .status = status, .hint = hint};
    };
    const HttpStep http_failed{.ok = false, .error = "timeout"};
    struct Case {
        const char* name;
        bool system_ok;
        bool bogus;
        DohStep doh;
        std::vector<ServerAnswer> other;
        std::optional<IpAddress> address;
        std::optional<Step> tcp;
        std::optional<TlsStep> tls;
        std::optional<HttpStep> http;
        SiteVerdict expected;
    };
    const Case cases[] = {
        {"bogus, tcp failed", true, true, doh_with, none, address, tcp_failed, {}, {}, SiteVerdict::dns_and_connection_blocked},
        {"bogus, no address", true, true, doh_empty, none, {}, {}, {}, {}, SiteVerdict::dns_poisoned},
        {"bogus, 403 answered", true, true, doh_with, none, address, tcp_ok, tls_ok, http(403), SiteVerdict::dns_poisoned},
        {"no system, doh empty", false, false, doh_empty, none, {}, {}, {}, {}, SiteVerdict::not_found},
        {"no system, doh failed", false, false, doh_failed, none, {}, {}, {}, {}, SiteVerdict::dns_failed},
        {"no system, fetched via doh", false, false, doh_with, none, address, tcp_ok, tls_ok, http(200), SiteVerdict::dns_failed},
        {"no system, router usable", false, false, doh_failed, router_ok, address, tcp_ok, tls_ok, http(200), SiteVerdict::ok},
        {"tcp failed", true, false, doh_with, none, address, tcp_failed, {}, {}, SiteVerdict::ip_blocked},
        {"no address", true, false, doh_with, none, {}, {}, {}, {}, SiteVerdict::ip_blocked},
        {"expired", true, false, doh_with, none, address, tcp_ok, tls_issue(CertIssue::expired), {}, SiteVerdict::certificate_expired},
        {"not yet valid", true, false, doh_with, none, address, tcp_ok, tls_issue(CertIssue::not_valid_yet), {}, SiteVerdict::certificate_expired},
        {"wrong name on doh address", true, false, doh_with, none, address, tcp_ok, tls_issue(CertIssue::wrong_name), {}, SiteVerdict::site_misconfigured},
        {"wrong name elsewhere", true, false, doh_with, none, other_address, tcp_ok, tls_issue(CertIssue::wrong_name), {}, SiteVerdict::tls_intercepted},
        {"wrong name on literal", true, false, literal, none, address, tcp_ok, tls_issue(CertIssue::wrong_name), {}, SiteVerdict::tls_intercepted},
        {"unknown issuer", true, false, doh_with, none, address, tcp_ok, tls_issue(CertIssue::unknown_issuer), {}, SiteVerdict::tls_intercepted},
        {"tls ok, http failed", true, false, doh_with, none, address, tcp_ok, tls_ok, http_failed, SiteVerdict::http_failed},
        {"alert, http 200", true, false, doh_with, none, address, tcp_ok, tls_alert, http(200), SiteVerdict::ok},
        {"alert, http failed", true, false, doh_with, none, address, tcp_ok, tls_alert, http_failed, SiteVerdict::http_failed},
        {"tls timed out", true, false, doh_with, none, address, tcp_ok, TlsStep{.error = "timeout"}, {}, SiteVerdict::tls_blocked},
        {"451", true, false, doh_with, none, address, tcp_ok, tls_ok, http(451), SiteVerdict::server_refused},
        {"403", true, false, doh_with, none, address, tcp_ok, tls_ok, http(403), SiteVerdict::server_refused},
        {"503", true, false, doh_with, none, address, tcp_ok, tls_ok, http(503), SiteVerdict::ok},
        {"403 bot check", true, false, doh_with, none, address, tcp_ok, tls_ok, http(403, SiteHint::bot_check), SiteVerdict::ok},
        {"200 vpn page", true, false, doh_with, none, address, tcp_ok, tls_ok, http(200, SiteHint::vpn), SiteVerdict::server_refused},
        {"302 region", true, false, doh_with, none, address, tcp_ok, tls_ok, http(302, SiteHint::region), SiteVerdict::server_refused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(site_verdict(c.system_ok, c.bogus, c.doh, c.other, c.address, c.tcp, c.tls, c.http), c.expected)
            << c.name;
    }
}

TEST(ErrorChainText, CausesJoinedOutermostFirst)
{
    EXPECT_EQ(error_chain_text({"request failed", {"connect failed", "connection refused"}}),
        "request failed: connect failed: connection refused");
    EXPECT_EQ(error_chain_text({"alone", {}}), "alone");
}

} // namespace
} // namespace vessa::censorship
