#include "core/share/report_check.hpp"
#include "core/share/share_input.hpp"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace vessa::share {
namespace {

using json::Json;

// A report as share_preview writes one, with a hold result and a hosting network.
Json previewed_report_json()
{
    return Json::parse(R"({"schema":2,"app":"vessa","appVersion":"1.0.0","day":"2024-02-29","listCountry":"IR",)"
                       R"("country":"IR","asn":58224,"networkName":"Example Telecom","scope":"domestic_only",)"
                       R"("dnsIntercepted":false,"sites":[)"
                       R"({"site":"instagram.com","verdict":"tls_blocked","worksWithOtherDns":false,"dnsDiffers":false,)"
                       R"("httpStatus":null,"hint":null,"certificate":null,"hostedCountry":"NL","hostedAsn":64500,)"
                       R"("hold":{"code":"cut_after_bytes","resetLater":false,"totalBytes":100}},)"
                       R"({"site":"my-own-blog.org","verdict":"ok","worksWithOtherDns":false,"dnsDiffers":false,)"
                       R"("httpStatus":200,"hint":null,"certificate":null,"hostedCountry":null,"hostedAsn":null}]})");
}

std::expected<void, std::string> check_report_json(const Json& value)
{
    auto report = SharedReport::from_json(value);
    EXPECT_TRUE(report) << report.error();
    return report ? check_shareable_report(*report) : std::expected<void, std::string>(std::unexpected("unread"));
}

TEST(ShareableReportCheck, AcceptsWhatThePreviewMakesAndNothingElse)
{
    struct Case {
        std::string name;
        std::function<void(Json&)> edit;
        std::string refused; // a part of the refusal's text; empty when the report is accepted
    };
    const Case cases[] = {
        {"as previewed", [](Json&) {}, ""},
        {"without the hold result, schema 1", [](Json& r) { r["schema"] = 1; r["sites"][0].erase("hold"); }, ""},
        // A hold code of site_refused is counted but not kept: schema 2 without any hold result.
        {"schema 2 without hold results", [](Json& r) { r["sites"][0].erase("hold"); }, ""},
        {"no sites", [](Json& r) { r["sites"] = Json::array(); }, ""},
        {"first day", [](Json& r) { r["day"] = "1970-01-01"; }, ""},
        {"before the epoch", [](Json& r) { r["day"] = "1969-12-31"; }, ""},
        {"year 10000", [](Json& r) { r["day"] = "10000-01-01"; }, ""},
        {"negative year", [](Json& r) { r["day"] = "-0001-12-31"; }, ""},
        {"country with non-ASCII letters in upper case", [](Json& r) { r["listCountry"] = "ÉÜ"; }, ""},
        {"an address", [](Json& r) { r["sites"][1]["site"] = "10.0.0.1"; }, "10.0.0.1 may not be shared"},
        {"an IPv6 address", [](Json& r) { r["sites"][1]["site"] = "2001:db8::1"; }, "may not be shared"},
        {"a single label", [](Json& r) { r["sites"][1]["site"] = "router"; }, "router may not be shared"},
        {"a local name", [](Json& r) { r["sites"][1]["site"] = "nas.local"; }, "may not be shared"},
        {"a home network name", [](Json& r) { r["sites"][1]["site"] = "printer.home.arpa"; }, "may not be shared"},
        {"an unlisted top-level name", [](Json& r) { r["sites"][1]["site"] = "files.corp"; }, "may not be shared"},
        {"not canonical", [](Json& r) { r["sites"][1]["site"] = "My-Own-Blog.org"; }, "may not be shared"},
        {"free text as a site", [](Json& r) { r["sites"][1]["site"] = "my name is Ann"; }, "may not be shared"},
        {"schema 3", [](Json& r) { r["schema"] = 3; }, "schema"},
        {"schema 1 with a hold result", [](Json& r) { r["schema"] = 1; }, "schema 2"},
        {"schema 1 for hold results only", [](Json& r) { r["schema"] = 1; r["sites"][0].erase("hold"); r["holdOnly"] = true; },
            "schema 2"},
        {"hold result of a refused site", [](Json& r) { r["sites"][0]["hold"]["code"] = "site_refused"; }, "hold result"},
        {"day not a date", [](Json& r) { r["day"] = "2023-02-29"; }, "day"},
        {"day of month 0", [](Json& r) { r["day"] = "2024-03-00"; }, "day"},
        {"day of month 13", [](Json& r) { r["day"] = "2024-13-01"; }, "day"},
        {"short year", [](Json& r) { r["day"] = "24-02-29"; }, "day"},
        {"unpadded month", [](Json& r) { r["day"] = "2024-2-29"; }, "day"},
        {"time of day", [](Json& r) { r["day"] = "2024-02-29T10:00"; }, "day"},
        {"free text as a day", [](Json& r) { r["day"] = "call me"; }, "day"},
        {"year past any start time", [](Json& r) { r["day"] = "999999999-01-01"; }, "day"},
        {"lower-case country", [](Json& r) { r["listCountry"] = "ir"; }, "upper case"},
        {"hosting country without its number", [](Json& r) { r["sites"][0]["hostedAsn"] = nullptr; }, "hosting network"},
        {"hosting number without its country", [](Json& r) { r["sites"][1]["hostedAsn"] = 5; }, "hosting network"},
    };
    for (const Case& c : cases) {
        Json report = previewed_report_json();
        c.edit(report);
        const auto checked = check_report_json(report);
        if (c.refused.empty()) {
            EXPECT_TRUE(checked) << c.name << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_NE(checked.error().find(c.refused), std::string::npos) << c.name << ": " << checked.error();
        }
    }
}

// Whatever a run holds, the report built from it passes the check that share_send applies.
TEST(ShareableReportCheck, EveryPreviewPasses)
{
    const Json site = {{"site", "instagram.com"}, {"verdict", "dns_poisoned"}, {"worksWithOtherDns", true},
        {"dnsDiffers", true}, {"systemDns", {{"ok", true}, {"ms", 3}, {"addresses", {"10.10.34.35"}}, {"bogus", true}}},
        {"doh", {{"ok", true}, {"addresses", Json::array()}}}, {"otherDns", Json::array()}, {"ms", 50},
        {"addressNetwork", {{"asn", 1}, {"country", "NL"}, {"name", "Host"}}},
        {"hold", {{"code", "site_refused"}, {"resetLater", false}, {"totalBytes", 0}, {"controlsOk", 0}, {"controls", 0}}}};
    Json private_site = site;
    private_site["site"] = "nas.local";
    for (const std::int64_t started : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{253'402'300'800'000},
             std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        for (const bool hold_only : {false, true}) {
            const Json run = {{"app", "vessa"}, {"appVersion", "1.0.0"}, {"startedAt", started}, {"country", "ir"},
                {"results", {site, private_site}}, {"holdOnly", hold_only}};
            const auto input = ShareInput::from_json(run);
            ASSERT_TRUE(input) << input.error();
            const auto report = build_shared_report(*input);
            const auto checked = check_shareable_report(report);
            EXPECT_TRUE(checked) << started << " " << write_shared_report(report) << ": " << checked.error();
        }
    }
}

} // namespace
} // namespace vessa::share
