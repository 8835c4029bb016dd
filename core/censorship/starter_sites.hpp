// The built-in starter lists of sites worth checking from a country: one per country for 34
// countries and a default list for every other, each ending with the same tail of the maker's own
// sites and content-delivery hosts. Constant data that lives as long as the program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace vessa::censorship {

enum class SiteCategory : std::uint8_t {
    social,
    messaging,
    video,
    search,
    news,
    sanctions,
    developer,
    domestic,
    vpn,
    other,
    tavrin, // the maker's own sites
    cdn,
};

std::string_view site_category_text(SiteCategory category);

// One site of a starter list; `off` sites are listed but left unticked by default.
struct Entry {
    std::string_view site;
    SiteCategory category = SiteCategory::other;
    bool off = false;
};

// {"site", "category"} and "off": true only for entries that are off.
void to_json(json::Json& out, const Entry& entry);

// The list of the country (ISO 3166-1 alpha-2, ASCII letters in any case, nothing trimmed); the
// default list for any other text.
std::span<const Entry> starter_sites(std::string_view country);

// The 34 country codes that have a list of their own, in the order they are compared.
std::span<const std::string_view> starter_country_codes();

// Whether `host` (byte for byte) is one of the maker's own sites or a content-delivery site in the
// country's list.
bool listed_as_tavrin_or_cdn(std::string_view country, std::string_view host);

// The hosts offered for the long-held connection test: a language-learning site, another of the
// maker's products, the CDN speed-test host, content-delivery and web-security providers and a
// domestic content-delivery provider.
std::span<const std::string_view> hold_auto_sites();

} // namespace vessa::censorship
