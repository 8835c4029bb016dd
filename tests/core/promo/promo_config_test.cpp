#include "core/promo/promo_config.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace vessa::promo {
namespace {

PromoConfig read_ok(std::string_view text)
{
    auto config = read_promo_config(text);
    EXPECT_TRUE(config) << text << ": " << (config ? "" : config.error());
    return config ? *config : PromoConfig{};
}

TEST(PromoBuiltins, SixEntriesInTheirShape)
{
    const auto items = builtin_promo_items();
    ASSERT_EQ(items.size(), 6U);
    EXPECT_EQ(items[4].id, "vessa");
    EXPECT_EQ(items[4].name, "Vessa");
    EXPECT_EQ(items[5].id, "kestrelin");
    EXPECT_EQ(items[5].name, "Kestrelin");
    const std::vector<std::string> fifteen = {"ar", "de", "en", "es", "fa", "fr", "hi", "id", "pt", "ru", "tr", "uk", "ur", "vi", "zh"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        PromoItem copy = items[i];
        EXPECT_TRUE(validate_promo_item(copy)) << items[i].id;
        EXPECT_EQ(copy, items[i]) << "built-in entries are already clean: " << items[i].id;
        EXPECT_EQ(items[i].icon, items[i].id);
        EXPECT_EQ(items[i].label, std::nullopt);
        std::vector<std::string> languages;
        for (const auto& [language, text] : items[i].pitch) {
            languages.push_back(language);
        }
        if (i == 1) {
            EXPECT_EQ(languages, (std::vector<std::string>{"de", "en", "fa"}));
        } else {
            EXPECT_EQ(languages, fifteen) << items[i].id;
        }
    }
}

// Every German text of the program addresses the user as "Sie"; the pitches too.
TEST(PromoBuiltins, GermanPitchesAddressTheUserAsSie)
{
    const std::regex informal(R"((^|[^[:alpha:]])([Dd]u|[Dd]ich|[Dd]ir|[Dd]ein(e|en|em|er|es)?|[Ss]ieh|[Ff]inde)([^[:alpha:]]|$))");
    for (const auto& item : builtin_promo_items()) {
        const auto german = item.pitch.find("de");
        ASSERT_NE(german, item.pitch.end()) << item.id;
        EXPECT_FALSE(std::regex_search(german->second, informal)) << item.id << ": " << german->second;
    }
}

TEST(PromoReading, MissingMembersTakeTheBuiltInValues)
{
    const auto empty = read_ok("{}");
    EXPECT_EQ(empty.version, 1U);
    EXPECT_TRUE(empty.house.enabled);
    EXPECT_EQ(empty.items, builtin_promo_items());
    EXPECT_EQ(empty.admob.blocked_countries, default_blocked_countries());

    const auto no_items = read_ok(R"({"items":[],"house":{},"admob":{"enabled":true}})");
    EXPECT_TRUE(no_items.items.empty());
    EXPECT_TRUE(no_items.house.enabled);
    EXPECT_TRUE(no_items.admob.enabled);
    EXPECT_EQ(no_items.admob.blocked_countries, default_blocked_countries());

    const auto apps = read_ok(R"({"apps":{"vessa":{},"vessa":{"noSponsor":true}},
        "items":[{"id":"a","pitch":{"en":"x","en":"y"}}]})");
    EXPECT_TRUE(apps.apps.at("vessa").no_sponsor); // the last of a repeated map key counts
    EXPECT_EQ(apps.items[0].pitch.at("en"), "y");
    const auto override_entry = read_ok(R"({"apps":{"vessa":{}}})").apps.at("vessa");
    EXPECT_FALSE(override_entry.house_enabled || override_entry.admob_enabled || override_entry.sponsor
                 || override_entry.donate || override_entry.no_sponsor || override_entry.no_donate);
}

TEST(PromoReading, WrongTypesAndNullsRefuseTheWhole)
{
    for (std::string_view text : {R"({"items":null})", R"({"house":null})", R"({"admob":null})", R"({"apps":null})",
             R"({"version":null})", R"({"version":-1})", R"({"version":1.0})", R"({"version":1e3})",
             R"({"apps":{"vessa":{"exclude":null}}})", R"({"admob":{"blockedCountries":null}})",
             R"({"house":{"enabled":null}})", R"({"apps":{"vessa":{"noSponsor":null}}})",
             R"({"apps":{"vessa":{"noDonate":null}}})", R"({"items":[{"pitch":null}]})", R"({"items":[{"id":null}]})",
             R"({"items":[{"name":null}]})", R"({"items":[{"url":null}]})", R"({"items":[{"pitch":{"en":5}}]})",
             R"({"version":2,"version":3})", R"({"house":{"enabled":true,"enabled":true}})", R"({} x)"}) {
        EXPECT_FALSE(read_promo_config(text)) << text;
    }
    const auto nulls = read_ok(R"({"sponsor":null,"donate":null,"items":[{"icon":null,"label":null}],
        "apps":{"vessa":{"houseEnabled":null,"admobEnabled":null}}})");
    EXPECT_FALSE(nulls.sponsor);
    EXPECT_FALSE(nulls.items[0].icon);
}

TEST(PromoCleaning, TextFields)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"  Name\t", "Name"},
        {"A\x01" "B\x7f" "C\u0085D\u009f", "ABCD"},
        {std::string(250, 'a'), std::string(200, 'a')},
        {"     " + std::string(200, 'b'), std::string(195, 'b')},
        {std::string(199, 'c') + "\u00e9\u00e9", std::string(199, 'c') + "\u00e9"}, // characters, not bytes
        {"\u3000x\u3000", "x"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        clean_text_field(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(PromoCleaning, ItemsCountriesAndSingleEntries)
{
    auto config = read_ok(R"({
        "items":[
            {"id":"ok","name":"Ok","url":"https://ok.example/p","pitch":{"en":"fine","abcdefgh":"eight","abcdefghi":"nine","de":"  "}},
            {"id":"upper","name":"U","url":"HTTPS://up.example/"},
            {"id":"plain","name":"P","url":"http://plain.example/"},
            {"id":" \u0001 ","name":"Blank","url":"https://b.example/"},
            {"id":"noname","name":"\t","url":"https://b.example/"},
            {"id":"nohost","name":"N","url":"https://"},
            {"id":"label","name":"L","url":"https://l.example","label":"\u0001"}],
        "admob":{"blockedCountries":[" ir","irn","Ir ","\u00df","x"]},
        "sponsor":{"id":"s","name":"S","url":"ftp://s.example"},
        "donate":{"id":"d","name":"D","url":"https://d.example"},
        "apps":{"vessa":{"sponsor":{"id":"","name":"S","url":"https://s.example"},"donate":{"id":"d2","name":"D2","url":"https://d.example"}}}})");
    clean_promo_config(config);
    ASSERT_EQ(config.items.size(), 2U);
    EXPECT_EQ(config.items[0].id, "ok");
    EXPECT_EQ(config.items[0].pitch, (std::map<std::string, std::string>{{"abcdefgh", "eight"}, {"en", "fine"}}));
    EXPECT_EQ(config.items[1].label, ""); // a cleaned label stays present
    EXPECT_EQ(config.admob.blocked_countries, (std::vector<std::string>{"IR", "IR", "SS"}));
    EXPECT_FALSE(config.sponsor);
    ASSERT_TRUE(config.donate);
    EXPECT_FALSE(config.apps.at("vessa").sponsor);
    EXPECT_TRUE(config.apps.at("vessa").donate);
}

} // namespace
} // namespace vessa::promo
