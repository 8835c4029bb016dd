#include "core/tray/tray_texts.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vessa::tray {
namespace {

TEST(TrayTooltipTest, LatencyAndScoreFilledIn)
{
    const TrayTexts defaults;
    EXPECT_EQ(tray_tooltip(defaults, 23.2, 87), "Vessa by Tavrin - 23ms - Score 87");
    EXPECT_EQ(tray_tooltip(defaults, std::nullopt, 87), "Vessa by Tavrin - timeout - Score 87");
    EXPECT_EQ(tray_tooltip(defaults, 0.4, 0), "Vessa by Tavrin - 0ms - Score 0");
    EXPECT_EQ(tray_tooltip(defaults, 1234.6, 100), "Vessa by Tavrin - 1235ms - Score 100");
    // A latency that is not a number reads as no answer rather than as garbage.
    EXPECT_EQ(tray_tooltip(defaults, std::numeric_limits<double>::quiet_NaN(), 5),
        "Vessa by Tavrin - timeout - Score 5");
}

TEST(TrayTooltipTest, PlaceholdersEverywhereAndInOrder)
{
    TrayTexts texts;
    texts.tooltip = "{latency} / {latency} ({score}) {score}";
    EXPECT_EQ(tray_tooltip(texts, 9.0, 3), "9ms / 9ms (3) 3");

    // The score goes in after the latency text, so a timeout text may carry it.
    texts.tooltip = "{latency}";
    texts.timeout = "no answer, score {score}";
    EXPECT_EQ(tray_tooltip(texts, std::nullopt, 12), "no answer, score 12");

    // A timeout text holding "{latency}" is not filled in again.
    texts.timeout = "{latency}";
    EXPECT_EQ(tray_tooltip(texts, std::nullopt, 12), "{latency}");

    texts.tooltip = "no placeholders";
    EXPECT_EQ(tray_tooltip(texts, 1.0, 1), "no placeholders");
}

TEST(TrayTextsTest, ReadsAllSixKeys)
{
    const auto texts = TrayTexts::from_json(json::Json::parse(R"({
        "toggle": "Afficher", "widget": "Widget", "overlay": "Overlay", "quit": "Quitter",
        "tooltip": "Vessa - {latency} - {score}", "timeout": "délai", "extra": 1})"));
    ASSERT_TRUE(texts) << texts.error();
    EXPECT_EQ(texts->toggle, "Afficher");
    EXPECT_EQ(texts->quit, "Quitter");
    EXPECT_EQ(texts->tooltip, "Vessa - {latency} - {score}");
    EXPECT_EQ(texts->timeout, "délai");
}

TEST(TrayTextsTest, RefusesMissingKeysAndWrongTypes)
{
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {R"({"toggle":"a","widget":"b","overlay":"c","quit":"d","tooltip":"e"})", "missing field `timeout`"},
        {R"({"toggle":"a","widget":"b","overlay":"c","quit":1,"tooltip":"e","timeout":"f"})",
            "`quit`: invalid type: integer `1`, expected a string"},
        {R"({"toggle":"a","widget":"b","overlay":null,"quit":"d","tooltip":"e","timeout":"f"})",
            "`overlay`: invalid type: null, expected a string"},
        {R"("texts")", "invalid type: string \"texts\", expected struct TrayTexts"},
    };
    for (const auto& test : cases) {
        const auto texts = TrayTexts::from_json(json::Json::parse(test.input));
        ASSERT_FALSE(texts) << test.input;
        EXPECT_EQ(texts.error(), test.error) << test.input;
    }
}

} // namespace
} // namespace vessa::tray
