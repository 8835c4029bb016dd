// Picking the one promoted entry the page shows: house entries (the maker's other products),
// then this application's sponsor and donation entries, after the overrides for this application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/promo/promo_config.hpp"

namespace vessa::promo {

// This application's key in the promotion data.
inline constexpr std::string_view kPromoAppKey = "vessa";

enum class PromoKind { house = 0, sponsor = 1, donate = 2 };

struct PromoPick {
    PromoKind kind = PromoKind::house;
    std::string id;
    std::string name;
    std::map<std::string, std::string> pitch;
    std::string url;
    std::optional<std::string> label;
    std::optional<std::string> icon_data_uri;

    json::Json to_json() const;
};

// "data:image/png;base64,..." of the built-in icon named `key`, or nothing.
std::optional<std::string> builtin_icon_data_uri(std::string_view key);

// The candidate at `now_ns` modulo the number of candidates, or nothing without one.
std::optional<PromoPick> pick_promo(const PromoConfig& config, std::uint64_t now_ns);

} // namespace vessa::promo
