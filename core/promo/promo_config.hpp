// The promotion data: the maker's own products (house entries), at most one sponsor and one
// donation entry, the advertising network's switch and blocked countries, and overrides per
// application. It is only ever read from a verified envelope or taken from the built-in data.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::promo {

struct Enabled {
    bool enabled = true;

    static json::Decoded<Enabled> from_json(const json::Json& value);
};

struct AdmobConfig {
    bool enabled = false;
    std::vector<std::string> blocked_countries;

    static json::Decoded<AdmobConfig> from_json(const json::Json& value);
};

struct PromoItem {
    std::string id;
    std::string name;
    std::map<std::string, std::string> pitch; // language code to one line
    std::string url;
    std::optional<std::string> icon;
    std::optional<std::string> label;

    static json::Decoded<PromoItem> from_json(const json::Json& value);
    friend bool operator==(const PromoItem&, const PromoItem&) = default;
};

struct AppOverride {
    std::optional<bool> house_enabled;
    std::optional<bool> admob_enabled;
    std::vector<std::string> exclude;
    std::optional<PromoItem> sponsor;
    std::optional<PromoItem> donate;
    bool no_sponsor = false;
    bool no_donate = false;

    static json::Decoded<AppOverride> from_json(const json::Json& value);
};

struct PromoConfig {
    std::uint64_t version = 1;
    Enabled house;
    std::vector<PromoItem> items;
    AdmobConfig admob;
    std::optional<PromoItem> sponsor;
    std::optional<PromoItem> donate;
    std::map<std::string, AppOverride> apps;

    // Members that are missing take the built-in configuration's values.
    static json::Decoded<PromoConfig> from_json(const json::Json& value);
};

// The payload text as one PromoConfig (white space may follow); a key given twice is an error
// except inside `pitch` and `apps`, where the last one counts.
json::Decoded<PromoConfig> read_promo_config(std::string_view text);

std::vector<std::string> default_blocked_countries();
std::vector<PromoItem> builtin_promo_items();
PromoConfig builtin_promo_config();

// Drops control characters, keeps the first 200 characters, trims white space.
void clean_text_field(std::string& text);

// Cleans the entry in place; whether it may be shown.
bool validate_promo_item(PromoItem& item);

// The cleaning every configuration read from an envelope undergoes after its signature matched.
void clean_promo_config(PromoConfig& config);

} // namespace vessa::promo
