// The application's status from the maker's remote configuration: whether a newer version exists,
// whether this one is still supported, where updates come from, a notice and the ads switch.
// Nothing is cached: each call makes one request.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <boost/asio/awaitable.hpp>

#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::appconfig {

// The platform key of the configuration's version maps and of the user agent.
inline constexpr std::string_view kPlatformKey = "linux";

struct RemoteUpdate {
    std::optional<std::string> download_page;
    std::optional<std::string> google_play;
    std::optional<std::string> microsoft_store;
    std::optional<std::string> app_store;
    std::optional<std::string> mac_app_store;

    static json::Decoded<RemoteUpdate> from_json(const json::Json& value);
};

struct RemoteNotice {
    std::string text;
    std::optional<std::string> url;

    static json::Decoded<RemoteNotice> from_json(const json::Json& value);
};

struct RemoteAds {
    bool enabled = false;

    static json::Decoded<RemoteAds> from_json(const json::Json& value);
};

struct RemoteConfig {
    std::map<std::string, std::string> latest;
    std::map<std::string, std::string> min_supported;
    RemoteUpdate update;
    std::optional<RemoteNotice> notice;
    RemoteAds ads;

    static json::Decoded<RemoteConfig> from_json(const json::Json& value);
};

// The body as one JSON value (white space may follow) read as a RemoteConfig; a key given twice
// in any object of it makes it invalid.
json::Decoded<RemoteConfig> read_remote_config(std::string_view body);

struct AppStatus {
    std::string current_version;
    std::optional<std::string> latest_version;
    bool update_available = false;
    bool unsupported = false;
    std::optional<std::string> update_url;
    std::optional<std::string> notice_text;
    std::optional<std::string> notice_url;
    bool ads_enabled = false;
    bool self_update = true;

    json::Json to_json() const;
};

using Version = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

std::optional<Version> parse_version(std::string_view text);
bool is_newer_version(std::string_view a, std::string_view b);

// An address the page may open: an absolute https URL without user or password; anything else
// from the service (http:, javascript:, credentials) is dropped.
std::optional<std::string> openable_address(const std::optional<std::string>& address);

// The status for `config` as seen by a program of `version`; `download_page` is the built-in
// update address used when the configuration names none.
AppStatus compute_app_status(const RemoteConfig& config, std::string_view version,
    const std::optional<std::string>& download_page);

// One request to `origin` + "/api/vessa/config"; with no origin, the failure of an unreachable
// service and no request.
std::expected<AppStatus, std::string> fetch_app_status(std::string_view origin, std::string_view version);

// The command get_app_status, with the build's product origin.
boost::asio::awaitable<std::expected<AppStatus, std::string>> get_app_status(std::string version);

} // namespace vessa::appconfig
