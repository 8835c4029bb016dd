#include "core/promo/promo_pick.hpp"

#include <algorithm>
#include <vector>

namespace vessa::promo {

namespace {

struct PromoCandidate {
    PromoKind kind;
    const PromoItem* item;
};

std::string_view promo_kind_text(PromoKind kind)
{
    switch (kind) {
    case PromoKind::sponsor:
        return "sponsor";
    case PromoKind::donate:
        return "donate";
    case PromoKind::house:
        break;
    }
    return "house";
}

} // namespace

json::Json PromoPick::to_json() const
{
    json::Json out = json::Json::object();
    out["kind"] = promo_kind_text(kind);
    out["id"] = id;
    out["name"] = name;
    json::Json pitches = json::Json::object();
    for (const auto& [language, text] : pitch) {
        pitches[language] = text;
    }
    out["pitch"] = std::move(pitches);
    out["url"] = url;
    json::put_nullable(out, "label", label);
    json::put_nullable(out, "iconDataUri", icon_data_uri);
    return out;
}

std::optional<PromoPick> pick_promo(const PromoConfig& config, std::uint64_t now_ns)
{
    const auto found = config.apps.find(std::string(kPromoAppKey));
    const AppOverride own = found != config.apps.end() ? found->second : AppOverride{};
    const bool house_on = own.house_enabled.value_or(config.house.enabled);

    std::vector<PromoCandidate> candidates;
    const std::vector<PromoItem> builtin_items = builtin_promo_items();
    if (house_on) {
        for (const PromoItem& item : config.items) {
            if (item.id != kPromoAppKey && std::ranges::find(own.exclude, item.id) == own.exclude.end()) {
                candidates.push_back({PromoKind::house, &item});
            }
        }
        if (candidates.empty()) {
            for (const PromoItem& item : builtin_items) {
                if (item.id != kPromoAppKey) {
                    candidates.push_back({PromoKind::house, &item});
                }
            }
        }
    }
    const auto add_single = [&](PromoKind kind, bool switched_off, const std::optional<PromoItem>& own_item,
                                const std::optional<PromoItem>& global_item) {
        if (switched_off) {
            return;
        }
        const std::optional<PromoItem>& item = own_item ? own_item : global_item;
        if (item && item->id != kPromoAppKey) {
            candidates.push_back({kind, &*item});
        }
    };
    add_single(PromoKind::sponsor, own.no_sponsor, own.sponsor, config.sponsor);
    add_single(PromoKind::donate, own.no_donate, own.donate, config.donate);
    if (candidates.empty()) {
        return std::nullopt;
    }

    const PromoCandidate& chosen = candidates[now_ns % candidates.size()];
    PromoPick pick;
    pick.kind = chosen.kind;
    pick.id = chosen.item->id;
    pick.name = chosen.item->name;
    pick.pitch = chosen.item->pitch;
    pick.url = chosen.item->url;
    pick.label = chosen.item->label;
    if (!pick.label && chosen.kind == PromoKind::sponsor) {
        pick.label = "Sponsor";
    }
    if (chosen.item->icon) {
        pick.icon_data_uri = builtin_icon_data_uri(*chosen.item->icon);
    }
    return pick;
}

} // namespace vessa::promo
