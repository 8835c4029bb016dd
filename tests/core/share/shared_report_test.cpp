#include "core/share/share_input.hpp"
#include "core/share/shared_report.hpp"
#include "core/share/shareable_site.hpp"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace vessa::share {
namespace {

using json::Json;

// One site check as the page saves it, with every required key.
Json site_json(std::string site, std::string verdict = "ok")
{
    return Json{{"site", site}, {"verdict", verdict}, {"worksWithOtherDns", false}, {"dnsDiffers", true},
        {"systemDns", {{"ok", true}, {"ms", 12}, {"addresses", {"203.0.113.7"}}, {"bogus", false}, {"error", nullptr}}},
        {"doh", {{"ok", true}, {"addresses", {"203.0.113.7"}}, {"via", "literal"}, {"error", nullptr}}},
        {"otherDns", Json::array()}, {"address", "203.0.113.7"}, {"ms", 340}};
}

Json hold_json(std::optional<std::string> code)
{
    Json hold = {{"resetLater", true}, {"bytesBeforeCut", 16384}, {"totalBytes", 20000}, {"controlsOk", 2},
        {"controls", 3}};
    if (code) {
        hold["code"] = *code;
    }
    return hold;
}

Json run_json(std::vector<Json> results)
{
    return Json{{"id", "run-7"}, {"finishedAt", 99}, {"listName", "Mine"}, {"sites", {"a"}}, {"local", true},
        {"app", "kestrelin"}, {"appVersion", "2.1.0"}, {"startedAt", 1'709'251'199'999}, {"country", "ir"},
        {"results", Json(std::move(results))}};
}

SharedReport report_of(const Json& run)
{
    auto input = ShareInput::from_json(run);
    EXPECT_TRUE(input) << (input ? "" : input.error());
    return input ? build_shared_report(*input) : SharedReport{};
}

TEST(SharedReportDay, CivilDatesFromMilliseconds)
{
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "1970-01-01"},
        {86'399'999, "1970-01-01"},
        {86'400'000, "1970-01-02"},
        {-1, "1969-12-31"},
        {1'709'251'199'999, "2024-02-29"},
        {1'709'251'200'000, "2024-03-01"},
        {951'782'400'000, "2000-02-29"},
        {-62'135'596'800'000, "0001-01-01"},
        {253'402'300'800'000, "10000-01-01"},
    };
    for (const auto& [ms, day] : cases) {
        EXPECT_EQ(utc_day(ms), day) << ms;
    }
}

TEST(SharedReportBuild, KeepsOnlyWhatMayBeShared)
{
    Json blocked = site_json("instagram.com", "tls_blocked");
    blocked["http"] = {{"ok", true}, {"ms", 20}, {"status", nullptr}, {"hint", "region"}};
    blocked["tls"] = {{"ok", false}, {"ms", 30}, {"error", "connection reset by peer"}, {"certificate", "unknown_issuer"}};
    blocked["addressNetwork"] = {{"asn", 64500}, {"country", "NL"}, {"name", "Hosting BV"}};
    blocked["hold"] = hold_json("cut_after_bytes");
    Json refused = site_json("telegram.org");
    refused["hold"] = hold_json("site_refused");
    const std::vector<Json> results = {blocked, refused, site_json("youtube.com"), site_json("10.0.0.1"), site_json("printer"),
        site_json("nas.local"), site_json("my-own-blog.example"), site_json("my-own-blog.org")};
    const SharedReport report = report_of(run_json(results));
    EXPECT_EQ(write_shared_report(report),
        R"({"schema":2,"app":"kestrelin","appVersion":"2.1.0","day":"2024-02-29","listCountry":"IR","country":null,)"
        R"("asn":null,"networkName":null,"scope":null,"dnsIntercepted":null,"sites":[)"
        R"({"site":"instagram.com","verdict":"tls_blocked","worksWithOtherDns":false,"dnsDiffers":true,"httpStatus":null,)"
        R"("hint":"region","certificate":"unknown_issuer","hostedCountry":"NL","hostedAsn":64500,)"
        R"("hold":{"code":"cut_after_bytes","resetLater":true,"bytesBeforeCut":16384,"totalBytes":20000}},)"
        R"({"site":"telegram.org","verdict":"ok","worksWithOtherDns":false,"dnsDiffers":true,"httpStatus":null,"hint":null,)"
        R"("certificate":null,"hostedCountry":null,"hostedAsn":null},)"
        R"({"site":"youtube.com","verdict":"ok","worksWithOtherDns":false,"dnsDiffers":true,"httpStatus":null,"hint":null,)"
        R"("certificate":null,"hostedCountry":null,"hostedAsn":null},)"
        R"({"site":"my-own-blog.org","verdict":"ok","worksWithOtherDns":false,"dnsDiffers":true,"httpStatus":null,"hint":null,)"
        R"("certificate":null,"hostedCountry":null,"hostedAsn":null}]})");
    // Nothing of the run's addresses, resolvers, durations or names travels.
    const std::string text = write_shared_report(report);
    for (std::string_view secret : {"203.0.113.7", "Hosting BV", "by peer", "run-7", "Mine", "my-own-blog.example", "printer",
             "nas.local"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST(SharedReportBuild, SchemaSelectionAndNetwork)
{
    Json run = run_json({site_json("youtube.com")});
    EXPECT_EQ(report_of(run).schema, 1U);
    run["holdOnly"] = true;
    const auto hold_only = report_of(run);
    EXPECT_EQ(hold_only.schema, 2U);
    EXPECT_TRUE(hold_only.sites.empty());
    EXPECT_NE(write_shared_report(hold_only).find(R"("holdOnly":true)"), std::string::npos);

    Json no_code = site_json("youtube.com");
    no_code["hold"] = hold_json(std::nullopt);
    Json with_code = site_json("google.com");
    with_code["hold"] = hold_json("hold_ok");
    run = run_json({no_code, with_code});
    run["holdOnly"] = true;
    run["viaVpn"] = false;
    run["network"] = {{"country", "IR"}, {"asn", 58224}, {"asOrganization", "Example Telecom"}};
    run["connectivity"] = {{"country", "IR"}, {"scope", "domestic_only"}, {"domesticReached", 2}, {"domestic", Json::array()},
        {"internationalReached", 0}, {"international", Json::array()}};
    run["dns"] = {{"unroutedAnswered", false}, {"servers", {{{"server", {{"name", "Resolver"}, {"address", "192.0.2.53"},
        {"kind", "public"}}}, {"identity", "impostor"}}}}};
    const auto report = report_of(run);
    ASSERT_EQ(report.sites.size(), 1U);
    EXPECT_EQ(report.sites[0].site, "google.com");
    EXPECT_EQ(report.country, "IR");
    EXPECT_EQ(report.asn, 58224U);
    EXPECT_EQ(report.network_name, "Example Telecom");
    EXPECT_EQ(report.scope, ReachScope::domestic_only);
    EXPECT_EQ(report.dns_intercepted, true);
    EXPECT_EQ(report.via_vpn, false);
    run["dns"]["servers"][0]["identity"] = "genuine";
    EXPECT_EQ(report_of(run).dns_intercepted, false);

    // A site that is not shared leaves no trace, not even in the schema.
    Json own = site_json("my-own-blog.example");
    own["hold"] = hold_json("cut_after_bytes");
    const auto without_own = report_of(run_json({own, site_json("youtube.com")}));
    EXPECT_EQ(without_own.schema, 1U);
    ASSERT_EQ(without_own.sites.size(), 1U);
    EXPECT_EQ(without_own.sites[0].site, "youtube.com");
}

// Sites from the program's lists and sites a user typed are judged alike, by the public suffix
// under their name.
TEST(SharedReportBuild, ShareableSites)
{
    for (std::string_view site : {"instagram.com", "tavrin.com", "speed.cloudflare.com", "my-own-blog.org", "www.bbc.co.uk",
             "shop.example.co.jp", "someone.github.io", "xn--80ak6aa92e.xn--p1ai", "www.ck"}) {
        EXPECT_TRUE(is_shareable_site(site)) << site;
    }
    for (std::string_view site : {"", "192.168.1.1", "2001:db8::1", "[2001:db8::1]", "router", "nas.local", "box.home.arpa",
             "files.internal", "someones-blog.example", "INSTAGRAM.COM", "instagram.com.", " instagram.com",
             "https://instagram.com/", "co.uk", "github.io", "foo.ck", "com.invalid", "box.corp",
             "printer.lan", "x.unlistedtld", "0x7f.1"}) {
        EXPECT_FALSE(is_shareable_site(site)) << site;
    }
}

TEST(ShareInputReading, RunsAndTheirRecords)
{
    struct Case {
        std::string name;
        std::function<void(Json&)> edit;
        bool reads;
    };
    const Case cases[] = {
        {"page extras", [](Json&) {}, true},
        {"startedAt negative", [](Json& r) { r["startedAt"] = -5; }, true},
        {"startedAt fraction", [](Json& r) { r["startedAt"] = 1.5; }, false},
        {"startedAt text", [](Json& r) { r["startedAt"] = "5"; }, false},
        {"startedAt too large", [](Json& r) { r["startedAt"] = 9'223'372'036'854'775'808ULL; }, false},
        {"holdOnly null", [](Json& r) { r["holdOnly"] = nullptr; }, false},
        {"viaVpn null", [](Json& r) { r["viaVpn"] = nullptr; }, true},
        {"hold without code", [](Json& r) { r["results"][0]["hold"] = hold_json(std::nullopt); }, true},
        {"hold without totalBytes", [](Json& r) { r["results"][0]["hold"] = hold_json("hold_ok"); r["results"][0]["hold"].erase("totalBytes"); }, false},
        {"hold without controls", [](Json& r) { r["results"][0]["hold"] = hold_json("hold_ok"); r["results"][0]["hold"].erase("controls"); }, false},
        {"hold without resetLater", [](Json& r) { r["results"][0]["hold"] = hold_json("hold_ok"); r["results"][0]["hold"].erase("resetLater"); }, false},
        {"hold controls not a count", [](Json& r) { r["results"][0]["hold"] = hold_json("hold_ok"); r["results"][0]["hold"]["controls"] = 256; }, false},
        {"control site hold broken", [](Json& r) {
             Json control = site_json("google.com");
             control["hold"] = {{"totalBytes", 1}};
             r["connectivity"] = {{"country", "IR"}, {"scope", "full"}, {"domesticReached", 0}, {"domestic", {control}},
                 {"internationalReached", 0}, {"international", Json::array()}};
         }, false},
        {"dns server address not literal", [](Json& r) {
             r["dns"] = {{"unroutedAnswered", false}, {"servers", {{{"server", {{"name", "R"}, {"address", "dns.example"},
                 {"kind", "public"}}}, {"identity", "genuine"}}}}};
         }, false},
        {"hold unknown code", [](Json& r) { r["results"][0]["hold"] = hold_json("cut"); }, false},
        {"site without dnsSlow", [](Json& r) { r["results"][0].erase("dnsSlow"); }, true},
        {"site without otherDns", [](Json& r) { r["results"][0].erase("otherDns"); }, false},
        {"site without ms", [](Json& r) { r["results"][0].erase("ms"); }, false},
        {"unknown verdict", [](Json& r) { r["results"][0]["verdict"] = "blocked"; }, false},
        {"dns without verdict", [](Json& r) { r["dns"] = {{"unroutedAnswered", true}, {"servers", Json::array()}}; }, true},
        {"dns verdict null", [](Json& r) { r["dns"] = {{"unroutedAnswered", true}, {"servers", Json::array()}, {"verdict", nullptr}}; }, false},
        {"no results", [](Json& r) { r.erase("results"); }, false},
        {"as array", [](Json& r) { r = Json::array({"kestrelin", "2.1.0", 0, "ir", nullptr, nullptr, nullptr, Json::array()}); }, true},
    };
    for (const Case& c : cases) {
        Json run = run_json({site_json("youtube.com")});
        c.edit(run);
        const auto input = ShareInput::from_json(run);
        EXPECT_EQ(input.has_value(), c.reads) << c.name << ": " << (input ? "" : input.error());
    }
}

TEST(SharedReportReading, ReadsBackWhatItWritesAndRefusesTheRest)
{
    Json site = site_json("instagram.com", "tls_blocked");
    site["hold"] = hold_json("idle_killed");
    Json run = run_json({site, site_json("youtube.com")});
    run["viaVpn"] = true;
    run["network"] = {{"asn", 1}};
    const SharedReport report = report_of(run);
    const std::string text = write_shared_report(report);
    const auto read = SharedReport::from_json(Json::parse(text));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, report);
    EXPECT_EQ(write_shared_report(*read), text);

    const std::pair<std::string_view, std::string_view> refused[] = {
        {R"({"app":"a","appVersion":"1","day":"d","listCountry":"IR","sites":[]})", "missing field `schema`"},
        {R"({"schema":"1","app":"a","appVersion":"1","day":"d","listCountry":"IR","sites":[]})", "schema"},
        {R"({"schema":-1,"app":"a","appVersion":"1","day":"d","listCountry":"IR","sites":[]})", "schema"},
        {R"({"schema":1,"app":"a","appVersion":"1","day":"d","listCountry":"IR","sites":[],"holdOnly":null})", "holdOnly"},
        {R"({"schema":1,"app":"a","appVersion":"1","day":"d","listCountry":"IR","sites":[{"site":"x","verdict":"ok","dnsDiffers":false}]})", "worksWithOtherDns"},
        {R"({"schema":1,"app":"a","appVersion":"1","day":"d","listCountry":"IR","scope":"partial","sites":[]})", "full"},
        {R"({"schema":1,"app":"a","appVersion":"1","day":"d","listCountry":"IR","sites":[{"site":"x","verdict":"ok","worksWithOtherDns":false,"dnsDiffers":false,"hostedAsn":4294967296}]})", "hostedAsn"},
    };
    for (const auto& [text_in, mentions] : refused) {
        const auto bad = SharedReport::from_json(Json::parse(text_in));
        ASSERT_FALSE(bad) << text_in;
        EXPECT_NE(bad.error().find(mentions), std::string::npos) << bad.error();
    }
    const auto without_hold = SharedReport::from_json(Json::parse(
        R"({"schema":1,"app":"a","appVersion":"1","day":"d","listCountry":"IR","sites":[{"site":"x","verdict":"ok","worksWithOtherDns":false,"dnsDiffers":false}]})"));
    ASSERT_TRUE(without_hold) << without_hold.error();
    EXPECT_FALSE(without_hold->sites[0].hold);
}

} // namespace
} // namespace vessa::share
