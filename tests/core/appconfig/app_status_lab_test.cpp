// The remote status against the lab's maker service: good answers, error statuses, a slow and a
// huge answer, invalid bodies and unsafe notice addresses.
#include <gtest/gtest.h>

#include "core/appconfig/app_status.hpp"
#include "tests/lab/maker_service_lab.hpp"

namespace vessa::appconfig {
namespace {

using namespace std::chrono_literals;
using AppStatusLabTest = lab::MakerServiceLabTest;

TEST_F(AppStatusLabTest, AnswersFromTheConfiguration)
{
    service->set_reply("/api/vessa/config", lab::json_reply(R"J({"latest":{"linux":"1.5.0","windows":"3.0.0"},
        "minSupported":{"linux":"1.0.0"},"notice":{"text":"Hello","url":"javascript:alert(1)"},"ads":{"enabled":true}})J"));
    const auto status = on_client([] { return fetch_app_status(lab::kLabProductOrigin, "1.4.2"); });
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->to_json().dump(), R"({"currentVersion":"1.4.2","latestVersion":"1.5.0","updateAvailable":true,)"
        R"("unsupported":false,"updateUrl":"https://vessa.lab.test/download","noticeText":"Hello","noticeUrl":null,)"
        R"("adsEnabled":true,"selfUpdate":true})");
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/vessa/config");
    EXPECT_NE(requests[0].head.find("User-Agent: Vessa/1.4.2 (linux)\r\n"), std::string::npos) << requests[0].head;

    service->set_reply("/api/vessa/config", lab::json_reply(R"({"minSupported":{"linux":"2.0.0"},
        "update":{"downloadPage":"http://vessa.lab.test/dl"},"notice":{"text":"n","url":"https://vessa.lab.test/n"}})"));
    const auto unsupported = on_client([] { return fetch_app_status(lab::kLabProductOrigin, "1.4.2"); });
    ASSERT_TRUE(unsupported) << unsupported.error();
    EXPECT_TRUE(unsupported->unsupported);
    EXPECT_EQ(unsupported->update_url, std::nullopt);
    EXPECT_EQ(unsupported->notice_url, "https://vessa.lab.test/n");
}

TEST_F(AppStatusLabTest, FailuresAreTexts)
{
    struct Case {
        std::string name;
        lab::MakerReply reply;
        std::string starts_with;
    };
    const Case cases[] = {
        {"503", lab::json_reply(R"({"latest":{"linux":"9.9.9"}})", 503), "HTTP status 503 Service Unavailable"},
        {"404", lab::json_reply("{}", 404), "HTTP status 404 Not Found"},
        {"trailing value", lab::json_reply("{} {}"), "unexpected config: "},
        {"not json", lab::json_reply("<html>"), "unexpected config: "},
        {"notice without text", lab::json_reply(R"({"notice":{}})"), "unexpected config: "},
        {"10 MB", lab::json_reply(R"({"x":")" + std::string(10'000'000, 'a') + R"("})"), "unexpected config: "},
        {"short body", lab::MakerReply{.body = "{}", .declared_length = 50}, "unexpected config: "},
    };
    for (const Case& c : cases) {
        service->set_reply("/api/vessa/config", c.reply);
        const auto status = on_client([] { return fetch_app_status(lab::kLabProductOrigin, "1.0.0"); });
        ASSERT_FALSE(status) << c.name;
        EXPECT_TRUE(status.error().starts_with(c.starts_with)) << c.name << ": " << status.error();
    }
    // Nobody listens on the other address: a transport failure with the client's text.
    const auto down = on_client([] { return fetch_app_status("https://down.lab.test", "1.0.0"); });
    ASSERT_FALSE(down);
    EXPECT_FALSE(down.error().empty());
}

TEST_F(AppStatusLabTest, ASlowServiceFailsAfterTheLimit)
{
    service->set_reply("/api/vessa/config", lab::MakerReply{.body = "{}", .silent = true});
    const auto started = std::chrono::steady_clock::now();
    const auto status = on_client([] { return fetch_app_status(lab::kLabProductOrigin, "1.0.0"); });
    ASSERT_FALSE(status);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 8s);
    EXPECT_NE(status.error().find("imed out"), std::string::npos) << status.error();
}

} // namespace
} // namespace vessa::appconfig
