// Sending shared reports to the lab's maker service: what is posted, the service's answers that
// count as accepted, and the failure texts of broken, slow and hostile answers.
#include <gtest/gtest.h>

#include <chrono>

#include "core/share/report_sending.hpp"
#include "tests/lab/maker_service_lab.hpp"

namespace vessa::share {
namespace {

using namespace std::chrono_literals;
using json::Json;
using ReportSendingLabTest = lab::MakerServiceLabTest;
const std::string kReportsPath = "/api/kestrelin/reports";

SharedReport small_report()
{
    SharedReport report;
    report.app = "vessa";
    report.app_version = "1.0.0";
    report.day = "2026-12-14";
    report.list_country = "IR";
    report.sites.push_back(SharedSite{.site = "instagram.com", .verdict = SiteVerdict::tls_blocked});
    return report;
}

TEST_F(ReportSendingLabTest, PostsTheReportTextAndReadsTheReceipt)
{
    const std::string origin = lab::kLabMakerOrigin;
    for (unsigned status : {200U, 201U, 299U}) {
        service->set_reply(kReportsPath, lab::json_reply(R"({"extra":[1],"id":"r-)" + std::to_string(status) + R"("})", status));
        const auto receipt = on_client([&] { return send_report(small_report(), {origin}); });
        ASSERT_TRUE(receipt) << status << ": " << receipt.error();
        EXPECT_EQ(receipt->to_json().dump(), R"({"id":"r-)" + std::to_string(status) + R"(","host":"https://tavrin.lab.test"})");
    }
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, kReportsPath);
    EXPECT_EQ(requests[0].body, write_shared_report(small_report()));
    EXPECT_NE(requests[0].head.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_EQ(requests[0].head.find("User-Agent"), std::string::npos);

    // The first origin that accepts ends the round; a failing one before it is passed over.
    service->set_reply(kReportsPath, lab::json_reply(R"({"id":"second"})"));
    const auto receipt = on_client([&] { return send_report(small_report(), {"https://down.lab.test", origin}); });
    ASSERT_TRUE(receipt) << receipt.error();
    EXPECT_EQ(receipt->host, origin);
}

TEST_F(ReportSendingLabTest, FailureTexts)
{
    const std::string origin = lab::kLabMakerOrigin;
    struct Case {
        std::string name;
        lab::MakerReply reply;
        std::string starts_with;
    };
    const Case cases[] = {
        {"204 empty", lab::MakerReply{.status = 204}, "unexpected answer from " + origin + ": "},
        {"id a number", lab::json_reply(R"({"id":7})"), "unexpected answer from " + origin + ": "},
        {"id twice", lab::json_reply(R"({"id":"a","id":"b"})"), "unexpected answer from " + origin + ": "},
        {"500", lab::json_reply("{}", 500), origin + " answered HTTP 500 Internal Server Error"},
        {"599", lab::json_reply("{}", 599), origin + " answered HTTP 599 <unknown status code>"},
        {"redirect (not followed)", lab::MakerReply{.status = 302, .headers = {{"Location", "https://tavrin.lab.test/followed"}}},
            origin + " answered HTTP 302 Found"},
        {"10 MB", lab::json_reply(R"({"id":")" + std::string(10'000'000, 'i') + R"("})"), "unexpected answer from " + origin + ": "},
        {"10 MB undeclared", lab::MakerReply{.body = std::string(10'000'000, '{'), .close_delimited = true},
            "unexpected answer from " + origin + ": "},
        {"short body", lab::MakerReply{.body = R"({"id":"a"})", .declared_length = 50}, "unexpected answer from " + origin + ": "},
        {"too deep", lab::json_reply(R"({"x":)" + std::string(130, '[') + std::string(130, ']') + R"(,"id":"a"})"),
            "unexpected answer from " + origin + ": "},
    };
    for (const Case& c : cases) {
        service->set_reply(kReportsPath, c.reply);
        const auto receipt = on_client([&] { return send_report(small_report(), {origin}); });
        ASSERT_FALSE(receipt) << c.name;
        EXPECT_TRUE(receipt.error().starts_with(c.starts_with)) << c.name << ": " << receipt.error();
    }
    EXPECT_EQ(service->request_count(kReportsPath), std::size(cases)); // each tried once, no retry
    EXPECT_EQ(service->request_count("/followed"), 0U);
    const auto down = on_client([] { return send_report(small_report(), {"https://down.lab.test"}); });
    ASSERT_FALSE(down);
    EXPECT_TRUE(down.error().starts_with("https://down.lab.test: ")) << down.error();
    EXPECT_EQ(send_report(small_report(), {}).error(), "no report host");
}

TEST_F(ReportSendingLabTest, ASlowServiceIsWaitedForUpToTheLimit)
{
    const std::string origin = lab::kLabMakerOrigin;
    service->set_reply(kReportsPath, lab::MakerReply{.body = R"({"id":"late"})", .delay = 1500ms});
    const auto late = on_client([&] { return send_report(small_report(), {origin}); });
    ASSERT_TRUE(late) << late.error();
    EXPECT_EQ(late->id, "late");

    service->set_reply(kReportsPath, lab::MakerReply{.silent = true});
    const auto started = std::chrono::steady_clock::now();
    const auto silent = on_client([&] { return send_report(small_report(), {origin}, 3'000); });
    ASSERT_FALSE(silent);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(silent.error().starts_with(origin + ": ")) << silent.error();
    EXPECT_NE(silent.error().find("imed out"), std::string::npos) << silent.error();
}

} // namespace
} // namespace vessa::share
