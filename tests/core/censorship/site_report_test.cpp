#include "core/censorship/site_report.hpp"

#include <gtest/gtest.h>

namespace vessa::censorship {
namespace {

SiteReport full_report()
{
    SiteReport report;
    report.site = "example.com";
    report.verdict = SiteVerdict::dns_poisoned;
    report.works_with_other_dns = true;
    report.system_dns = {.ok = true, .ms = 12, .addresses = {"10.10.34.35"}, .bogus = true};
    report.doh = {.ok = true, .addresses = {"93.184.216.34"}, .via = "cloudflare-dns.com"};
    report.other_dns = {ServerAnswer{.server = {.name = "Router", .address = *parse_ip("192.168.1.1"),
                                         .kind = resolvers::DnsServerKind::router},
        .answer = AnswerKind::fake, .ms = 3, .addresses = {"10.10.34.35"}}};
    report.address = "93.184.216.34";
    report.address_network = NetInfo{.asn = 15133, .country = "US", .name = "EDGECAST"};
    report.tcp = Step{.ok = true, .ms = 20};
    report.tls = TlsStep{.ok = false, .ms = 30, .error = "alert", .certificate = std::nullopt};
    report.http = HttpStep{.ok = true, .ms = 40, .status = 200};
    report.ms = 100;
    report.load_ms = 40;
    return report;
}

TEST(SiteReportJson, KeysInOrderNullsWrittenHoldLeftOut)
{
    json::Json written = full_report();
    EXPECT_EQ(json::compact(written),
        R"({"site":"example.com","verdict":"dns_poisoned","worksWithOtherDns":true,"dnsDiffers":false,)"
        R"("systemDns":{"ok":true,"ms":12,"addresses":["10.10.34.35"],"bogus":true,"error":null},)"
        R"("doh":{"ok":true,"addresses":["93.184.216.34"],"via":"cloudflare-dns.com","error":null},)"
        R"("otherDns":[{"server":{"name":"Router","address":"192.168.1.1","kind":"router"},"answer":"fake","ms":3,)"
        R"("addresses":["10.10.34.35"],"error":null}],"address":"93.184.216.34",)"
        R"("addressNetwork":{"asn":15133,"country":"US","name":"EDGECAST"},"tcp":{"ok":true,"ms":20,"error":null},)"
        R"("tls":{"ok":false,"ms":30,"error":"alert","certificate":null},)"
        R"("http":{"ok":true,"ms":40,"status":200,"error":null,"hint":null},"ms":100,"loadMs":40,"dnsSlow":false})");
    SiteReport bare;
    bare.site = "x.org";
    EXPECT_EQ(json::compact(json::Json(bare)),
        R"({"site":"x.org","verdict":"ok","worksWithOtherDns":false,"dnsDiffers":false,)"
        R"("systemDns":{"ok":false,"ms":0,"addresses":[],"bogus":false,"error":null},)"
        R"("doh":{"ok":false,"addresses":[],"via":null,"error":null},"otherDns":[],"address":null,)"
        R"("addressNetwork":null,"tcp":null,"tls":null,"http":null,"ms":0,"loadMs":null,"dnsSlow":false})");
}

TEST(SiteReportJson, ReadsBackWhatItWrites)
{
    auto report = full_report();
    report.tls->certificate = CertIssue::wrong_name;
    report.http->hint = SiteHint::bot_check;
    report.hold = json::Json::object({{"code", "hold_ok"}});
    const auto read = SiteReport::from_json(json::Json(report));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, report);

    Assessment assessment{.country = "IR", .scope = ReachScope::domestic_only, .domestic_reached = 1,
        .domestic = {report}, .international = {}, .custom = true};
    const auto back = Assessment::from_json(json::Json(assessment));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, assessment);
}

TEST(SiteReportJson, StrictReaderNamesTheFault)
{
    json::Json written = full_report();
    written["verdict"] = "blocked";
    EXPECT_EQ(SiteReport::from_json(written).error(),
        "`verdict`: unknown variant `blocked`, expected one of `ok`, `dns_poisoned`, `dns_failed`, `not_found`, "
        "`ip_blocked`, `tls_blocked`, `tls_intercepted`, `site_misconfigured`, `dns_and_connection_blocked`, "
        "`certificate_expired`, `http_failed`, `server_refused`");
    written = full_report();
    written.erase("systemDns");
    EXPECT_EQ(SiteReport::from_json(written).error(), "missing field `systemDns`");
}

TEST(ControlsJson, ObjectOrTwoElementArray)
{
    const Controls expected{.domestic = {"a.ir"}, .international = {"b.com", "c.org"}};
    EXPECT_EQ(Controls::from_json(json::Json::parse(R"({"domestic":["a.ir"],"international":["b.com","c.org"]})")),
        expected);
    EXPECT_EQ(Controls::from_json(json::Json::parse(R"([["a.ir"],["b.com","c.org"]])")), expected);
    EXPECT_FALSE(Controls::from_json(json::Json::parse(R"({"domestic":"a.ir","international":[]})")).has_value());
    EXPECT_EQ(json::compact(json::Json(expected)), R"({"domestic":["a.ir"],"international":["b.com","c.org"]})");
}

} // namespace
} // namespace vessa::censorship
