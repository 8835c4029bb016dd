#include "core/appconfig/app_status.hpp"

#include <gtest/gtest.h>

namespace vessa::appconfig {
namespace {

using json::Json;

TEST(AppStatusVersions, ParseAndCompareByNumbers)
{
    EXPECT_EQ(parse_version("1.2.3"), (Version{1, 2, 3}));
    EXPECT_EQ(parse_version("1.2.3.4"), (Version{1, 2, 3}));
    EXPECT_EQ(parse_version("2.0.0-beta.1"), (Version{2, 0, 0}));
    EXPECT_EQ(parse_version("2.0.1+build.7"), (Version{2, 0, 1}));
    EXPECT_EQ(parse_version("18446744073709551615.0.0"), (Version{UINT64_MAX, 0, 0}));
    for (std::string_view bad : {"1.2", "v1.2.3", "1..3", "", "1.2.x", "18446744073709551616.0.0", "1.2.+3", " 1.2.3"}) {
        EXPECT_FALSE(parse_version(bad)) << bad;
    }
    EXPECT_TRUE(is_newer_version("1.10.0", "1.9.5"));
    EXPECT_TRUE(is_newer_version("2.0.0-beta.1", "1.9.9"));
    EXPECT_FALSE(is_newer_version("1.4.0", "1.4.0"));
    EXPECT_FALSE(is_newer_version("1.3.9", "1.4.0"));
    EXPECT_FALSE(is_newer_version("1.2", "1.0.0"));
    EXPECT_FALSE(is_newer_version("9.9.9", "bad"));
}

AppStatus status_for(std::string_view body, std::string_view version = "1.4.0")
{
    auto config = read_remote_config(body);
    EXPECT_TRUE(config) << body << ": " << (config ? "" : config.error());
    return compute_app_status(config ? *config : RemoteConfig{}, version, "https://vessa.example/download");
}

TEST(AppStatusConfig, EmptyConfigGivesDefaults)
{
    EXPECT_EQ(status_for("{}").to_json(), Json::parse(R"({"currentVersion":"1.4.0","latestVersion":null,
        "updateAvailable":false,"unsupported":false,"updateUrl":"https://vessa.example/download","noticeText":null,
        "noticeUrl":null,"adsEnabled":false,"selfUpdate":true})"));
    // Keys in the order the page is written against.
    const std::string dumped = status_for("{}").to_json().dump();
    EXPECT_LT(dumped.find("currentVersion"), dumped.find("latestVersion"));
    EXPECT_LT(dumped.find("adsEnabled"), dumped.find("selfUpdate"));
}

TEST(AppStatusConfig, VersionsNoticeAndUpdateAddress)
{
    const auto status = status_for(R"({"latest":{"windows":"9.0.0","linux":"1.10.0","linux":"1.5.0"},
        "minSupported":{"linux":"1.4.1"},"update":{"downloadPage":null,"microsoftStore":"https://store.example/x"},
        "notice":{"text":"Maintenance tonight"},"ads":{"enabled":true},"extra":[1,2]})");
    EXPECT_EQ(status.latest_version, "1.5.0"); // the later of two entries counts
    EXPECT_TRUE(status.update_available);
    EXPECT_TRUE(status.unsupported);
    EXPECT_EQ(status.update_url, "https://vessa.example/download");
    EXPECT_EQ(status.notice_text, "Maintenance tonight");
    EXPECT_EQ(status.notice_url, std::nullopt);
    EXPECT_TRUE(status.ads_enabled);

    const auto same = status_for(R"({"latest":{"linux":"1.4.0"},"notice":null})");
    EXPECT_EQ(same.latest_version, "1.4.0");
    EXPECT_FALSE(same.update_available);
    EXPECT_EQ(same.notice_text, std::nullopt);

    const auto others = status_for(R"({"latest":{"windows":"9.9.9","macos":"9.9.9"}})");
    EXPECT_EQ(others.latest_version, std::nullopt);
    EXPECT_FALSE(others.update_available);
}

// The notice and download addresses come from the service and the page opens them: only https
// addresses without credentials pass.
TEST(AppStatusConfig, OnlyPlainHttpsAddressesReachThePage)
{
    struct Case {
        std::string_view url;
        bool passes;
    };
    const Case cases[] = {
        {"https://vessa.example/news", true},
        {"https://vessa.example:8443/a?b#c", true},
        {"http://vessa.example/news", false},
        {"javascript:alert(1)", false},
        {"HTTPS://vessa.example/", false},
        {"https://user:secret@vessa.example/", false},
        {"https://user@vessa.example/", false},
        {"https://", false},
        {"data:text/html,hi", false},
    };
    for (const Case& c : cases) {
        const std::string body = R"({"notice":{"text":"t","url":)" + Json(std::string(c.url)).dump()
            + R"(},"update":{"downloadPage":)" + Json(std::string(c.url)).dump() + "}}";
        const auto status = status_for(body);
        EXPECT_EQ(status.notice_url.has_value(), c.passes) << c.url;
        EXPECT_EQ(status.update_url.has_value(), c.passes) << c.url;
    }
}

TEST(AppStatusConfig, InvalidBodiesAreRefused)
{
    for (std::string_view body : {R"({"update":null})", R"({"ads":null})", R"({"notice":{"url":"https://a.example"}})",
             R"({"ads":{"enabled":true},"ads":{"enabled":false}})", R"({"notice":{"text":"a","text":"b"}})",
             R"({"latest":{"linux":1}})", R"({"latest":[]})", R"({} {})", "", "[", R"({"ads":{"enabled":"yes"}})"}) {
        EXPECT_FALSE(read_remote_config(body)) << body;
    }
    EXPECT_TRUE(read_remote_config("{}  \n"));
}

TEST(AppStatusConfig, NoProductHostContactsNothing)
{
    const auto status = fetch_app_status("", "1.4.0");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "no config host");
}

} // namespace
} // namespace vessa::appconfig
