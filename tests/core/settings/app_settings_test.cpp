#include "core/settings/app_settings.hpp"

#include <gtest/gtest.h>

#include "core/json/strict_parse.hpp"

namespace vessa::settings {
namespace {

Decoded<AppSettings> read(std::string_view text)
{
    return json::decode<AppSettings>(json::parse_strict(text).value());
}

std::string error_of(std::string_view text)
{
    auto settings = read(text);
    return settings ? std::string("(read)") : settings.error();
}

TEST(AppSettingsTest, EmptyObjectIsTheDefaults)
{
    EXPECT_EQ(read("{}").value(), default_settings());
    const auto defaults = default_settings();
    EXPECT_TRUE(defaults.custom_targets.empty());
    EXPECT_EQ(defaults.speed_test_bytes, 25'000'000u);
    EXPECT_EQ(defaults.overlay.opacity, 0.85f);
    EXPECT_EQ(defaults.overlay.target_id, "wan");
    EXPECT_TRUE(defaults.widget.pinned);
    EXPECT_EQ(defaults.widget.opacity, 0.92f);
    EXPECT_EQ(defaults.score_criteria.custom, (Thresholds{150, 300, 30, 2}));
    EXPECT_FALSE(defaults.internet_check.has_value());
}

TEST(AppSettingsTest, DefaultsWrittenInDeclaredKeyOrder)
{
    EXPECT_EQ(json::compact(default_settings().to_json()),
        R"({"customTargets":[],"speedTestBytes":25000000,"hiddenGroups":[],)"
        R"("overlay":{"enabled":false,"opacity":0.85,"targetId":"wan","x":null,"y":null},)"
        R"("widget":{"enabled":false,"pinned":true,"launchAsWidget":false,"opacity":0.92,"x":null,"y":null},)"
        R"("scoreCriteria":{"mode":"standard","custom":{"pingGoodMs":150.0,"pingBadMs":300.0,"jitterGoodMs":30.0,"lossGoodPct":2.0}},)"
        R"("internetCheck":null})");
}

TEST(AppSettingsTest, PartialRecordsTakeTheirDefaults)
{
    auto slow = read(R"({"scoreCriteria": {"mode": "slow"}})").value();
    EXPECT_EQ(slow.score_criteria.mode, ScoreMode::slow);
    EXPECT_EQ(slow.score_criteria.custom, Thresholds{});
    slow.score_criteria.mode = ScoreMode::standard;
    EXPECT_EQ(slow, default_settings());

    auto target = read(R"({"customTargets": [{"id": "nas", "label": "NAS", "host": "10.0.0.5"}]})").value();
    ASSERT_EQ(target.custom_targets.size(), 1u);
    EXPECT_EQ(target.custom_targets[0], (ServiceTarget{"nas", "NAS", "10.0.0.5", false, "General", ProbeMethod::icmp}));

    // Fields by position, trailing ones at their defaults.
    auto positional = read(R"({"widget": [true, false]})").value();
    EXPECT_TRUE(positional.widget.enabled);
    EXPECT_FALSE(positional.widget.pinned);
    EXPECT_EQ(positional.widget.opacity, 0.92f);
}

TEST(AppSettingsTest, ProbeMethodTexts)
{
    auto http = read(R"({"customTargets": [{"id": "a", "label": "A", "host": "a.example", "probeMethod": "http"}]})").value();
    EXPECT_EQ(http.custom_targets[0].probe_method, ProbeMethod::automatic);
    EXPECT_EQ(http.custom_targets[0].to_json()["probeMethod"], "auto");
    EXPECT_EQ(error_of(R"({"customTargets": [{"id": "a", "label": "A", "host": "h", "probeMethod": "ICMP"}]})"),
        "`customTargets`: `probeMethod`: unknown variant `ICMP`, expected one of `icmp`, `tcp`, `auto`, `http`");
}

TEST(AppSettingsTest, NullOnlyWhereNoneIsAllowed)
{
    EXPECT_EQ(read(R"({"internetCheck": null})").value(), default_settings());
    EXPECT_EQ(read(R"({"overlay": {"x": null, "y": 12.5}})").value().overlay.y, 12.5);
    EXPECT_EQ(error_of(R"({"overlay": null})"), "`overlay`: invalid type: null, expected struct OverlaySettings");
    EXPECT_NE(error_of(R"({"widget": {"pinned": null}})"), "(read)");
    EXPECT_NE(error_of(R"({"hiddenGroups": null})"), "(read)");
}

TEST(AppSettingsTest, OneBadFieldFailsTheWholeValue)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"customTargets": [{"id": "a", "label": "A"}]})", "`customTargets`: missing field `host`"},
        {R"({"scoreCriteria": {"custom": {"pingGoodMs": 1, "pingBadMs": 2, "jitterGoodMs": 3}}})",
            "`scoreCriteria`: `custom`: missing field `lossGoodPct`"},
        {R"({"scoreCriteria": {"mode": "fast"}})",
            "`scoreCriteria`: `mode`: unknown variant `fast`, expected one of `standard`, `slow`, `custom`"},
        {R"({"speedTestBytes": 25000000.0})",
            "`speedTestBytes`: invalid type: floating point `25000000.0`, expected a 64-bit unsigned integer"},
        {R"({"speedTestBytes": 1e3})", nullptr},
        {R"({"speedTestBytes": -1})", nullptr},
        {R"({"speedTestBytes": 18446744073709551616})", nullptr},
        {R"({"overlay": {"enabled": 1}})", "`overlay`: `enabled`: invalid type: integer `1`, expected a boolean"},
        {R"({"overlay": {"opacity": 1e39}})", "`overlay`: `opacity`: invalid value: floating point `1e+39`, expected a 32-bit float"},
        {R"({"widget": [true, true, false, 0.5, 1, 2, 3]})", nullptr},
        {R"([[], 1, [], {}, {}, {}, null, 0])", nullptr},
        {R"("settings")", "invalid type: string \"settings\", expected struct AppSettings"},
    };
    for (const auto& c : cases) {
        const auto error = error_of(c.text);
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error) << c.text;
        } else {
            EXPECT_NE(error, "(read)") << c.text;
        }
    }
}

TEST(AppSettingsTest, ValuesStayExactlyAsRead)
{
    auto settings = read(R"({"speedTestBytes": 18446744073709551615, "overlay": {"opacity": 1},
        "scoreCriteria": {"mode": "custom", "custom": {"pingGoodMs": 153, "pingBadMs": 1e9, "jitterGoodMs": -4, "lossGoodPct": 0}},
        "hiddenGroups": ["Games", "Games"], "theme": "dark", "internetCheck": {"international": ["bbc.com"]}})")
                        .value();
    EXPECT_EQ(settings.speed_test_bytes, 18'446'744'073'709'551'615u);
    EXPECT_EQ(settings.overlay.opacity, 1.0f);
    EXPECT_EQ(settings.score_criteria.custom, (Thresholds{153, 1e9, -4, 0}));
    EXPECT_EQ(settings.hidden_groups, (std::vector<std::string>{"Games", "Games"}));
    EXPECT_EQ(settings.internet_check, (Controls{{}, {"bbc.com"}}));
    const auto written = json::compact(settings.to_json());
    EXPECT_EQ(written.find("theme"), std::string::npos);
    EXPECT_NE(written.find(R"("opacity":1.0)"), std::string::npos);
    EXPECT_NE(written.find(R"("internetCheck":{"domestic":[],"international":["bbc.com"]})"), std::string::npos);
    // What is written reads back to the same value.
    EXPECT_EQ(read(written).value(), settings);
}

TEST(AppSettingsTest, MonitoredTargetsAreBuiltinsThenCustomInOrder)
{
    const auto builtins = builtin_service_targets();
    ASSERT_EQ(builtins.size(), 13u);
    const char* ids[] = {"cloudflare", "google", "quad9", "steam", "discord", "twitter", "instagram", "reddit",
        "facebook", "youtube", "netflix", "twitch", "azure"};
    for (std::size_t i = 0; i < builtins.size(); ++i) {
        EXPECT_EQ(builtins[i].id, ids[i]);
        EXPECT_FALSE(builtins[i].custom);
        EXPECT_FALSE(builtins[i].host.empty());
    }
    EXPECT_EQ(builtins[5].label, "X (Twitter)");
    EXPECT_EQ(builtins[5].probe_method, ProbeMethod::automatic);
    EXPECT_EQ(builtins[12].group, "Cloud Providers");

    AppSettings settings;
    settings.custom_targets = {{"google", "Mine", "8.8.4.4", true}, {"nas", "NAS", "10.0.0.5", true}};
    const auto targets = monitored_targets(settings);
    ASSERT_EQ(targets.size(), 15u);
    EXPECT_EQ(targets[13].label, "Mine");
    EXPECT_EQ(targets[14].id, "nas");
}

} // namespace
} // namespace vessa::settings
