#include "core/censorship/starter_sites.hpp"

#include <set>

#include <gtest/gtest.h>

namespace vessa::censorship {
namespace {

TEST(StarterSites, CountryCodeIgnoresAsciiCaseOnly)
{
    const auto ir = starter_sites("IR");
    ASSERT_EQ(ir.size(), 35U);
    EXPECT_EQ(starter_sites("ir").data(), ir.data());
    EXPECT_EQ(starter_sites("Ir").data(), ir.data());
    EXPECT_EQ(ir.back().site, "vessa.app");
    EXPECT_EQ(ir.back().category, SiteCategory::tavrin);
    const auto fallback = starter_sites("");
    EXPECT_EQ(fallback.size(), 19U);
    for (const char* other : {" IR", "IRN", "FR", "OTHER", "\u0130R"}) {
        EXPECT_EQ(starter_sites(other).data(), fallback.data()) << other;
    }
}

TEST(StarterSites, EveryListEndsWithTheCommonTailAndHoldsEachSiteOnce)
{
    std::vector<std::span<const Entry>> lists;
    for (const auto code : starter_country_codes()) {
        lists.push_back(starter_sites(code));
    }
    lists.push_back(starter_sites("OTHER"));
    ASSERT_EQ(lists.size(), 35U);
    const auto tail_of = [](std::span<const Entry> list, bool ir) {
        return list.subspan(list.size() - 12 - (ir ? 1 : 0), 12);
    };
    const auto reference = tail_of(lists.back(), false);
    std::set<std::string_view> all;
    for (std::size_t at = 0; at < lists.size(); ++at) {
        const auto list = lists[at];
        const bool ir = at == 0;
        const auto tail = tail_of(list, ir);
        std::set<std::string_view> seen;
        int off = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_TRUE(seen.insert(list[i].site).second) << list[i].site;
            all.insert(list[i].site);
            off += list[i].off ? 1 : 0;
            if (list[i].off) {
                EXPECT_EQ(list[i].category, SiteCategory::cdn);
            }
            const bool in_country_part = i < list.size() - 12 - (ir ? 1 : 0);
            if (in_country_part) {
                EXPECT_NE(list[i].category, SiteCategory::tavrin) << list[i].site;
                EXPECT_NE(list[i].category, SiteCategory::cdn) << list[i].site;
            }
        }
        EXPECT_EQ(off, 7) << at;
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(tail[i].site, reference[i].site);
            EXPECT_EQ(tail[i].category, reference[i].category);
            EXPECT_EQ(tail[i].off, reference[i].off);
        }
    }
    EXPECT_EQ(all.size(), 173U);
}

TEST(StarterSites, EntryJsonWritesOffOnlyWhenSet)
{
    const auto tail = starter_sites("TZ");
    EXPECT_EQ(json::compact(json::Json(tail[0])), R"({"site":"x.com","category":"social"})");
    EXPECT_EQ(json::compact(json::Json(tail[6])), R"({"site":"akamai.com","category":"cdn","off":true})");
}

TEST(ListedAsTavrinOrCdn, TailHostsEverywhereTheProgramsHostOnlyForIran)
{
    EXPECT_TRUE(listed_as_tavrin_or_cdn("ZZ", "speed.cloudflare.com"));
    EXPECT_TRUE(listed_as_tavrin_or_cdn("IR", "tavrin.com"));
    EXPECT_FALSE(listed_as_tavrin_or_cdn("IR", "instagram.com"));
    EXPECT_FALSE(listed_as_tavrin_or_cdn("IR", "Speed.Cloudflare.com"));
    EXPECT_TRUE(listed_as_tavrin_or_cdn("ir", "vessa.app"));
    EXPECT_FALSE(listed_as_tavrin_or_cdn("CN", "vessa.app"));
    EXPECT_EQ(hold_auto_sites().size(), 11U);
    for (const auto host : hold_auto_sites()) {
        EXPECT_TRUE(listed_as_tavrin_or_cdn("OTHER", host)) << host;
    }
}

} // namespace
} // namespace vessa::censorship
