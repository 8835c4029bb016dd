#include "core/censorship/starter_sites.hpp"

#include <algorithm>
#include <array>

#include "core/censorship/starter_site_table.hpp"
#include "core/common/ascii_text.hpp"

namespace vessa::censorship {

namespace starter_sites_detail {

constexpr std::array<std::string_view, 12> kCategoryTexts = {"social", "messaging", "video", "search", "news",
    "sanctions", "developer", "domestic", "vpn", "other", "tavrin", "cdn"};

constexpr std::array<std::string_view, 11> kHoldAutoSites = {"duolingo.com", "kestrelin.com",
    "speed.cloudflare.com", "akamai.com", "fastly.com", "cloudflare.com", "gstatic.com", "bunny.net", "cdn77.com",
    "imperva.com", "arvancloud.ir"};

std::string ascii_uppercase(std::string_view text)
{
    std::string upper(text);
    for (auto& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::array<std::string_view, 34> country_codes()
{
    std::array<std::string_view, 34> codes{};
    const auto lists = country_lists();
    for (std::size_t at = 0; at < codes.size() && at < lists.size(); ++at) {
        codes[at] = lists[at].code;
    }
    return codes;
}

} // namespace starter_sites_detail

using namespace starter_sites_detail;

std::string_view site_category_text(SiteCategory category)
{
    return kCategoryTexts[static_cast<std::size_t>(category)];
}

void to_json(json::Json& out, const Entry& entry)
{
    out = json::Json::object();
    out["site"] = entry.site;
    out["category"] = site_category_text(entry.category);
    if (entry.off) {
        out["off"] = true;
    }
}

std::span<const Entry> starter_sites(std::string_view country)
{
    const std::string code = ascii_uppercase(country);
    for (const auto& list : country_lists()) {
        if (list.code == code) {
            return list.entries;
        }
    }
    return default_list();
}

std::span<const std::string_view> starter_country_codes()
{
    static const std::array<std::string_view, 34> codes = country_codes();
    return codes;
}

bool listed_as_tavrin_or_cdn(std::string_view country, std::string_view host)
{
    return std::ranges::any_of(starter_sites(country), [&](const Entry& entry) {
        return entry.site == host && (entry.category == SiteCategory::tavrin || entry.category == SiteCategory::cdn);
    });
}

std::span<const std::string_view> hold_auto_sites()
{
    return kHoldAutoSites;
}

} // namespace vessa::censorship
