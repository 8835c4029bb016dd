#include "core/promo/promo_config.hpp"

#include "core/common/unicode_case.hpp"
#include "core/common/utf8.hpp"
#include "core/net/web_url.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/strict_parse.hpp"

namespace vessa::promo {

namespace {

using json::Json;
using json::RecordReader;

constexpr std::size_t kPromoTextLimit = 200;
constexpr std::size_t kPitchLanguageLimit = 8;

template <class T>
json::Decoded<std::map<std::string, T>> read_promo_map(const Json& value)
{
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "a map"));
    }
    std::map<std::string, T> out;
    for (const auto& [key, member] : value.items()) {
        auto decoded = json::decode<T>(member);
        if (!decoded) {
            return std::unexpected(std::move(decoded.error()));
        }
        out[key] = std::move(*decoded);
    }
    return out;
}

template <class T>
std::optional<std::string> read_promo_map_or(const RecordReader& reader, std::string_view key, std::map<std::string, T>& target)
{
    const Json* member = reader.find(key);
    if (member == nullptr) {
        return std::nullopt;
    }
    auto decoded = read_promo_map<T>(*member);
    if (!decoded) {
        return "`" + std::string(key) + "`: " + decoded.error();
    }
    target = std::move(*decoded);
    return std::nullopt;
}

bool is_promo_control(char32_t c)
{
    return c <= 0x1f || (c >= 0x7f && c <= 0x9f);
}

void clean_optional_item(std::optional<PromoItem>& item)
{
    if (item && !validate_promo_item(*item)) {
        item.reset();
    }
}

} // namespace

json::Decoded<Enabled> Enabled::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"enabled"};
    auto reader = RecordReader::open(value, "struct Enabled", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    Enabled out;
    if (auto error = reader->read_or("enabled", out.enabled)) {
        return std::unexpected(*error);
    }
    return out;
}

json::Decoded<AdmobConfig> AdmobConfig::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"enabled", "blockedCountries"};
    auto reader = RecordReader::open(value, "struct AdmobConfig", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    AdmobConfig out;
    out.blocked_countries = default_blocked_countries();
    if (auto error = reader->read_or("enabled", out.enabled)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("blockedCountries", out.blocked_countries)) {
        return std::unexpected(*error);
    }
    return out;
}

json::Decoded<PromoItem> PromoItem::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"id", "name", "pitch", "url", "icon", "label"};
    auto reader = RecordReader::open(value, "struct PromoItem", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    PromoItem out;
    std::optional<std::string> error;
    (error = reader->read_or("id", out.id)) || (error = reader->read_or("name", out.name))
        || (error = read_promo_map_or(*reader, "pitch", out.pitch)) || (error = reader->read_or("url", out.url))
        || (error = reader->read_or("icon", out.icon)) || (error = reader->read_or("label", out.label));
    if (error) {
        return std::unexpected(*error);
    }
    return out;
}

json::Decoded<AppOverride> AppOverride::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {
        "houseEnabled", "admobEnabled", "exclude", "sponsor", "donate", "noSponsor", "noDonate"};
    auto reader = RecordReader::open(value, "struct AppOverride", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    AppOverride out;
    std::optional<std::string> error;
    (error = reader->read_or("houseEnabled", out.house_enabled)) || (error = reader->read_or("admobEnabled", out.admob_enabled))
        || (error = reader->read_or("exclude", out.exclude)) || (error = reader->read_or("sponsor", out.sponsor))
        || (error = reader->read_or("donate", out.donate)) || (error = reader->read_or("noSponsor", out.no_sponsor))
        || (error = reader->read_or("noDonate", out.no_donate));
    if (error) {
        return std::unexpected(*error);
    }
    return out;
}

json::Decoded<PromoConfig> PromoConfig::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"version", "house", "items", "admob", "sponsor", "donate", "apps"};
    auto reader = RecordReader::open(value, "struct PromoConfig", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    PromoConfig out = builtin_promo_config();
    std::optional<std::string> error;
    (error = reader->read_or("version", out.version)) || (error = reader->read_or("house", out.house))
        || (error = reader->read_or("items", out.items)) || (error = reader->read_or("admob", out.admob))
        || (error = reader->read_or("sponsor", out.sponsor)) || (error = reader->read_or("donate", out.donate))
        || (error = read_promo_map_or(*reader, "apps", out.apps));
    if (error) {
        return std::unexpected(*error);
    }
    return out;
}

json::Decoded<PromoConfig> read_promo_config(std::string_view text)
{
    static constexpr std::string_view kMapMembers[] = {"pitch", "apps"};
    auto parsed = json::parse_strict(text, json::StrictOptions{.map_members = kMapMembers});
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return PromoConfig::from_json(*parsed);
}

std::vector<std::string> default_blocked_countries()
{
    return {"IR", "CN", "RU", "TM", "KP", "SY", "CU", "BY"};
}

PromoConfig builtin_promo_config()
{
    PromoConfig config;
    config.items = builtin_promo_items();
    config.admob.blocked_countries = default_blocked_countries();
    return config;
}

void clean_text_field(std::string& text)
{
    std::string kept;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size() && characters < kPromoTextLimit;) {
        const CodePoint point = code_point_at(text, at);
        if (!is_promo_control(point.value)) {
            append_code_point(kept, point.value);
            ++characters;
        }
        at += point.length;
    }
    text = std::string(trim_unicode_space(kept));
}

bool validate_promo_item(PromoItem& item)
{
    clean_text_field(item.id);
    clean_text_field(item.name);
    for (auto entry = item.pitch.begin(); entry != item.pitch.end();) {
        clean_text_field(entry->second);
        if (entry->first.size() > kPitchLanguageLimit || entry->second.empty()) {
            entry = item.pitch.erase(entry);
        } else {
            ++entry;
        }
    }
    if (item.label) {
        clean_text_field(*item.label);
    }
    if (item.id.empty() || item.name.empty() || !item.url.starts_with("https://")) {
        return false;
    }
    const auto url = net::parse_web_url(item.url);
    return url && !url->host.empty();
}

void clean_promo_config(PromoConfig& config)
{
    std::erase_if(config.items, [](PromoItem& item) { return !validate_promo_item(item); });
    std::vector<std::string> countries;
    for (const std::string& entry : config.admob.blocked_countries) {
        std::string code = to_upper_unicode(trim_unicode_space(entry));
        if (code.size() == 2) {
            countries.push_back(std::move(code));
        }
    }
    config.admob.blocked_countries = std::move(countries);
    clean_optional_item(config.sponsor);
    clean_optional_item(config.donate);
    for (auto& [key, override_entry] : config.apps) {
        clean_optional_item(override_entry.sponsor);
        clean_optional_item(override_entry.donate);
    }
}

} // namespace vessa::promo
