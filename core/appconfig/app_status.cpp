#include "core/appconfig/app_status.hpp"

#include <charconv>

#include "core/common/maker_service.hpp"
#include "core/common/service_http.hpp"
#include "core/net/web_url.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/strict_parse.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::appconfig {

namespace {

constexpr long kConfigLimitMs = 8'000;
// A configuration is a few hundred bytes; this leaves room for any sane growth.
constexpr std::size_t kConfigBodyCap = 1 << 20;

using json::Json;
using json::RecordReader;

json::Decoded<std::map<std::string, std::string>> read_version_map(const Json& value)
{
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "a map"));
    }
    std::map<std::string, std::string> versions;
    for (const auto& [platform, version] : value.items()) {
        if (!version.is_string()) {
            return std::unexpected(json::invalid_type(version, "a string"));
        }
        versions[platform] = version.get<std::string>();
    }
    return versions;
}

std::optional<std::uint64_t> version_number(std::string_view part)
{
    std::uint64_t number = 0;
    if (part.empty()) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    if (error != std::errc{} || end != part.data() + part.size()) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::string> version_for_platform(const std::map<std::string, std::string>& versions)
{
    const auto found = versions.find(std::string(kPlatformKey));
    if (found == versions.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace

json::Decoded<RemoteUpdate> RemoteUpdate::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"downloadPage", "googlePlay", "microsoftStore", "appStore", "macAppStore"};
    auto reader = RecordReader::open(value, "struct RemoteUpdate", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    RemoteUpdate update;
    for (auto [key, target] : {std::pair{kFields[0], &update.download_page}, std::pair{kFields[1], &update.google_play},
             std::pair{kFields[2], &update.microsoft_store}, std::pair{kFields[3], &update.app_store},
             std::pair{kFields[4], &update.mac_app_store}}) {
        if (auto error = reader->read_or(key, *target)) {
            return std::unexpected(*error);
        }
    }
    return update;
}

json::Decoded<RemoteNotice> RemoteNotice::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"text", "url"};
    auto reader = RecordReader::open(value, "struct RemoteNotice", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    auto text = reader->required<std::string>("text");
    if (!text) {
        return std::unexpected(text.error());
    }
    RemoteNotice notice{std::move(*text), std::nullopt};
    if (auto error = reader->read_or("url", notice.url)) {
        return std::unexpected(*error);
    }
    return notice;
}

json::Decoded<RemoteAds> RemoteAds::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"enabled"};
    auto reader = RecordReader::open(value, "struct RemoteAds", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    RemoteAds ads;
    if (auto error = reader->read_or("enabled", ads.enabled)) {
        return std::unexpected(*error);
    }
    return ads;
}

json::Decoded<RemoteConfig> RemoteConfig::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"latest", "minSupported", "update", "notice", "ads"};
    auto reader = RecordReader::open(value, "struct RemoteConfig", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    RemoteConfig config;
    for (auto [key, target] : {std::pair{kFields[0], &config.latest}, std::pair{kFields[1], &config.min_supported}}) {
        if (const Json* member = reader->find(key)) {
            auto versions = read_version_map(*member);
            if (!versions) {
                return std::unexpected("`" + std::string(key) + "`: " + versions.error());
            }
            *target = std::move(*versions);
        }
    }
    if (auto error = reader->read_or("update", config.update)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("notice", config.notice)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("ads", config.ads)) {
        return std::unexpected(*error);
    }
    return config;
}

json::Decoded<RemoteConfig> read_remote_config(std::string_view body)
{
    static constexpr std::string_view kMapMembers[] = {"latest", "minSupported"};
    auto parsed = json::parse_strict(body, json::StrictOptions{.map_members = kMapMembers});
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return RemoteConfig::from_json(*parsed);
}

Json AppStatus::to_json() const
{
    Json out = Json::object();
    out["currentVersion"] = current_version;
    json::put_nullable(out, "latestVersion", latest_version);
    out["updateAvailable"] = update_available;
    out["unsupported"] = unsupported;
    json::put_nullable(out, "updateUrl", update_url);
    json::put_nullable(out, "noticeText", notice_text);
    json::put_nullable(out, "noticeUrl", notice_url);
    out["adsEnabled"] = ads_enabled;
    out["selfUpdate"] = self_update;
    return out;
}

std::optional<Version> parse_version(std::string_view text)
{
    text = text.substr(0, text.find_first_of("-+"));
    std::uint64_t parts[3] = {};
    for (std::uint64_t& part : parts) {
        const std::size_t dot = text.find('.');
        auto number = version_number(text.substr(0, dot));
        if (!number) {
            return std::nullopt;
        }
        part = *number;
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
        if (dot == std::string_view::npos && &part != &parts[2]) {
            return std::nullopt;
        }
    }
    return Version{parts[0], parts[1], parts[2]};
}

bool is_newer_version(std::string_view a, std::string_view b)
{
    const auto left = parse_version(a);
    const auto right = parse_version(b);
    return left && right && *left > *right;
}

std::optional<std::string> openable_address(const std::optional<std::string>& address)
{
    if (!address || !address->starts_with("https://")) {
        return std::nullopt;
    }
    const auto url = net::parse_web_url(*address);
    if (!url || url->scheme != "https" || !url->userinfo.empty() || url->host.empty()) {
        return std::nullopt;
    }
    return address;
}

AppStatus compute_app_status(const RemoteConfig& config, std::string_view version,
    const std::optional<std::string>& download_page)
{
    AppStatus status;
    status.current_version = std::string(version);
    status.latest_version = version_for_platform(config.latest);
    status.update_available = status.latest_version && is_newer_version(*status.latest_version, version);
    const auto min_supported = version_for_platform(config.min_supported);
    status.unsupported = min_supported && is_newer_version(*min_supported, version);
    status.update_url = openable_address(config.update.download_page ? config.update.download_page : download_page);
    if (config.notice) {
        status.notice_text = config.notice->text;
        status.notice_url = openable_address(config.notice->url);
    }
    status.ads_enabled = config.ads.enabled;
    return status;
}

std::expected<AppStatus, std::string> fetch_app_status(std::string_view origin, std::string_view version)
{
    if (origin.empty()) {
        return std::unexpected(std::string("no config host"));
    }
    ServiceRequest request;
    request.url = std::string(origin) + "/api/vessa/config";
    request.user_agent = program_user_agent(version, kPlatformKey);
    request.limit_ms = kConfigLimitMs;
    request.body_cap = kConfigBodyCap;
    auto response = fetch_from_service(request);
    if (!response) {
        return std::unexpected(response.error());
    }
    if (response->status >= 400 && response->status <= 599) {
        return std::unexpected("HTTP status " + status_with_reason(response->status) + " for url (" + request.url + ")");
    }
    if (response->body_error) {
        return std::unexpected("unexpected config: " + *response->body_error);
    }
    auto config = read_remote_config(response->body);
    if (!config) {
        return std::unexpected("unexpected config: " + config.error());
    }
    return compute_app_status(*config, version, std::string(origin) + "/download");
}

boost::asio::awaitable<std::expected<AppStatus, std::string>> get_app_status(std::string version)
{
    auto fetch = [version = std::move(version)] { return fetch_app_status(product_origin(), version); };
    co_return co_await run_blocking(std::move(fetch));
}

} // namespace vessa::appconfig
