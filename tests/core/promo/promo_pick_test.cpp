#include "core/promo/promo_pick.hpp"

#include <set>

#include <gtest/gtest.h>

#include "platform/base/base64.hpp"

namespace vessa::promo {
namespace {

PromoItem entry(std::string id, std::optional<std::string> icon = std::nullopt, std::optional<std::string> label = std::nullopt)
{
    PromoItem item;
    item.name = id + " name";
    item.url = "https://" + id + ".example/";
    item.pitch = {{"en", "e"}, {"de", "d"}};
    item.id = std::move(id);
    item.icon = std::move(icon);
    item.label = std::move(label);
    return item;
}

std::vector<PromoPick> every_pick(const PromoConfig& config)
{
    std::vector<PromoPick> picks;
    for (std::uint64_t now = 0; now < 16; ++now) {
        if (auto pick = pick_promo(config, now)) {
            picks.push_back(*pick);
        }
    }
    return picks;
}

std::set<std::string> ids_of(const std::vector<PromoPick>& picks)
{
    std::set<std::string> ids;
    for (const auto& pick : picks) {
        ids.insert(pick.id);
    }
    return ids;
}

TEST(PromoPickTest, BuiltInDataPicksHouseEntriesButNeverItself)
{
    const auto picks = every_pick(builtin_promo_config());
    EXPECT_EQ(ids_of(picks), (std::set<std::string>{"quillet", "pacefold", "verrow", "tallymoss", "kestrelin"}));
    for (const auto& pick : picks) {
        EXPECT_EQ(pick.kind, PromoKind::house);
        EXPECT_EQ(pick.label, std::nullopt);
        ASSERT_TRUE(pick.icon_data_uri) << pick.id;
        ASSERT_TRUE(pick.icon_data_uri->starts_with("data:image/png;base64,"));
        const auto png = decode_base64_strict(pick.icon_data_uri->substr(22));
        ASSERT_TRUE(png);
        EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
    }
    // The index is the time modulo the number of candidates, in list order.
    EXPECT_EQ(pick_promo(builtin_promo_config(), 0)->id, "quillet");
    EXPECT_EQ(pick_promo(builtin_promo_config(), 4)->id, "kestrelin");
    EXPECT_EQ(pick_promo(builtin_promo_config(), 5)->id, "quillet");
}

TEST(PromoPickTest, OverridesForThisApplication)
{
    PromoConfig config;
    config.items = {entry("a", "vessa"), entry("b", "nothing-like-this"), entry("vessa")};
    config.sponsor = entry("s");
    config.donate = entry("d", std::nullopt, "Buy us a coffee");
    AppOverride own;
    own.exclude = {"b"};
    config.apps["vessa"] = own;
    config.apps["kestrelin"].no_sponsor = true; // another application's switches change nothing here
    auto picks = every_pick(config);
    EXPECT_EQ(ids_of(picks), (std::set<std::string>{"a", "s", "d"}));
    const auto sponsor = pick_promo(config, 1);
    EXPECT_EQ(sponsor->kind, PromoKind::sponsor);
    EXPECT_EQ(sponsor->label, "Sponsor");
    EXPECT_EQ(sponsor->icon_data_uri, std::nullopt);
    EXPECT_EQ(pick_promo(config, 2)->label, "Buy us a coffee");
    EXPECT_EQ(pick_promo(config, 0)->icon_data_uri, builtin_icon_data_uri("vessa"));
    EXPECT_EQ(pick_promo(config, 0)->to_json().dump(),
        R"({"kind":"house","id":"a","name":"a name","pitch":{"de":"d","en":"e"},"url":"https://a.example/","label":null,)"
        R"("iconDataUri":")" + *builtin_icon_data_uri("vessa") + R"("})");

    // Every house entry excluded: the built-in house entries stand in.
    config.apps["vessa"].exclude = {"a", "b"};
    EXPECT_TRUE(ids_of(every_pick(config)).contains("kestrelin"));

    // Own sponsor replaces the global one; an own sponsor keyed "vessa" is never shown.
    config.apps["vessa"].sponsor = entry("own-sponsor", std::nullopt, "Friend");
    config.apps["vessa"].house_enabled = false;
    EXPECT_EQ(ids_of(every_pick(config)), (std::set<std::string>{"own-sponsor", "d"}));
    config.apps["vessa"].sponsor = entry("vessa");
    EXPECT_EQ(ids_of(every_pick(config)), (std::set<std::string>{"d"}));

    // House off, no sponsor, no donate entry: nothing to show.
    config.apps["vessa"].no_sponsor = true;
    config.donate.reset();
    EXPECT_EQ(pick_promo(config, 3), std::nullopt);
    config.apps["vessa"].house_enabled.reset();
    config.house.enabled = false;
    EXPECT_EQ(pick_promo(config, 3), std::nullopt);
}

} // namespace
} // namespace vessa::promo
