#include "core/settings/app_settings.hpp"

#include "core/json/record_reader.hpp"

namespace vessa::settings {

using json::RecordReader;

namespace {

// Turns the first field error into the record's failure.
#define VESSA_READ(reader, key, target)                  \
    if (auto error = (reader).read_or((key), (target))) { \
        return std::unexpected(std::move(*error));        \
    }

template <class T>
Decoded<T> fail(std::string error)
{
    return std::unexpected(std::move(error));
}

Json nullable_double(const std::optional<double>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json text_list(const std::vector<std::string>& texts)
{
    Json array = Json::array();
    for (const auto& text : texts) {
        array.push_back(text);
    }
    return array;
}

} // namespace

std::string_view probe_method_text(ProbeMethod method)
{
    switch (method) {
    case ProbeMethod::icmp:
        return "icmp";
    case ProbeMethod::tcp:
        return "tcp";
    case ProbeMethod::automatic:
        return "auto";
    }
    return "icmp";
}

std::string_view score_mode_text(ScoreMode mode)
{
    switch (mode) {
    case ScoreMode::standard:
        return "standard";
    case ScoreMode::slow:
        return "slow";
    case ScoreMode::custom:
        return "custom";
    }
    return "standard";
}

Decoded<ServiceTarget> ServiceTarget::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"id", "label", "host", "custom", "group", "probeMethod"};
    auto reader = RecordReader::open(value, "struct ServiceTarget", kFields);
    if (!reader) {
        return fail<ServiceTarget>(reader.error());
    }
    ServiceTarget target;
    auto id = reader->required<std::string>("id");
    if (!id) {
        return fail<ServiceTarget>(id.error());
    }
    auto label = reader->required<std::string>("label");
    if (!label) {
        return fail<ServiceTarget>(label.error());
    }
    auto host = reader->required<std::string>("host");
    if (!host) {
        return fail<ServiceTarget>(host.error());
    }
    target.id = std::move(*id);
    target.label = std::move(*label);
    target.host = std::move(*host);
    VESSA_READ(*reader, "custom", target.custom)
    VESSA_READ(*reader, "group", target.group)
    VESSA_READ(*reader, "probeMethod", target.probe_method)
    return target;
}

Json ServiceTarget::to_json() const
{
    Json object = Json::object();
    object["id"] = id;
    object["label"] = label;
    object["host"] = host;
    object["custom"] = custom;
    object["group"] = group;
    object["probeMethod"] = probe_method_text(probe_method);
    return object;
}

Decoded<OverlaySettings> OverlaySettings::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"enabled", "opacity", "targetId", "x", "y"};
    auto reader = RecordReader::open(value, "struct OverlaySettings", kFields);
    if (!reader) {
        return fail<OverlaySettings>(reader.error());
    }
    OverlaySettings overlay;
    VESSA_READ(*reader, "enabled", overlay.enabled)
    VESSA_READ(*reader, "opacity", overlay.opacity)
    VESSA_READ(*reader, "targetId", overlay.target_id)
    VESSA_READ(*reader, "x", overlay.x)
    VESSA_READ(*reader, "y", overlay.y)
    return overlay;
}

Json OverlaySettings::to_json() const
{
    Json object = Json::object();
    object["enabled"] = enabled;
    object["opacity"] = json::float32(opacity);
    object["targetId"] = target_id;
    object["x"] = nullable_double(x);
    object["y"] = nullable_double(y);
    return object;
}

Decoded<WidgetSettings> WidgetSettings::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"enabled", "pinned", "launchAsWidget", "opacity", "x", "y"};
    auto reader = RecordReader::open(value, "struct WidgetSettings", kFields);
    if (!reader) {
        return fail<WidgetSettings>(reader.error());
    }
    WidgetSettings widget;
    VESSA_READ(*reader, "enabled", widget.enabled)
    VESSA_READ(*reader, "pinned", widget.pinned)
    VESSA_READ(*reader, "launchAsWidget", widget.launch_as_widget)
    VESSA_READ(*reader, "opacity", widget.opacity)
    VESSA_READ(*reader, "x", widget.x)
    VESSA_READ(*reader, "y", widget.y)
    return widget;
}

Json WidgetSettings::to_json() const
{
    Json object = Json::object();
    object["enabled"] = enabled;
    object["pinned"] = pinned;
    object["launchAsWidget"] = launch_as_widget;
    object["opacity"] = json::float32(opacity);
    object["x"] = nullable_double(x);
    object["y"] = nullable_double(y);
    return object;
}

Decoded<Thresholds> Thresholds::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"pingGoodMs", "pingBadMs", "jitterGoodMs", "lossGoodPct"};
    auto reader = RecordReader::open(value, "struct Thresholds", kFields);
    if (!reader) {
        return fail<Thresholds>(reader.error());
    }
    Thresholds thresholds;
    double* const slots[] = {&thresholds.ping_good_ms, &thresholds.ping_bad_ms, &thresholds.jitter_good_ms,
        &thresholds.loss_good_pct};
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        auto number = reader->required<double>(kFields[i]);
        if (!number) {
            return fail<Thresholds>(number.error());
        }
        *slots[i] = *number;
    }
    return thresholds;
}

Json Thresholds::to_json() const
{
    Json object = Json::object();
    object["pingGoodMs"] = ping_good_ms;
    object["pingBadMs"] = ping_bad_ms;
    object["jitterGoodMs"] = jitter_good_ms;
    object["lossGoodPct"] = loss_good_pct;
    return object;
}

Decoded<ScoreCriteria> ScoreCriteria::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"mode", "custom"};
    auto reader = RecordReader::open(value, "struct ScoreCriteria", kFields);
    if (!reader) {
        return fail<ScoreCriteria>(reader.error());
    }
    ScoreCriteria criteria;
    VESSA_READ(*reader, "mode", criteria.mode)
    VESSA_READ(*reader, "custom", criteria.custom)
    return criteria;
}

Json ScoreCriteria::to_json() const
{
    Json object = Json::object();
    object["mode"] = score_mode_text(mode);
    object["custom"] = custom.to_json();
    return object;
}

Decoded<Controls> Controls::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"domestic", "international"};
    auto reader = RecordReader::open(value, "struct Controls", kFields);
    if (!reader) {
        return fail<Controls>(reader.error());
    }
    Controls controls;
    VESSA_READ(*reader, "domestic", controls.domestic)
    VESSA_READ(*reader, "international", controls.international)
    return controls;
}

Json Controls::to_json() const
{
    Json object = Json::object();
    object["domestic"] = text_list(domestic);
    object["international"] = text_list(international);
    return object;
}

Decoded<AppSettings> AppSettings::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"customTargets", "speedTestBytes", "hiddenGroups", "overlay", "widget",
        "scoreCriteria", "internetCheck"};
    auto reader = RecordReader::open(value, "struct AppSettings", kFields);
    if (!reader) {
        return fail<AppSettings>(reader.error());
    }
    AppSettings settings;
    VESSA_READ(*reader, "customTargets", settings.custom_targets)
    VESSA_READ(*reader, "speedTestBytes", settings.speed_test_bytes)
    VESSA_READ(*reader, "hiddenGroups", settings.hidden_groups)
    VESSA_READ(*reader, "overlay", settings.overlay)
    VESSA_READ(*reader, "widget", settings.widget)
    VESSA_READ(*reader, "scoreCriteria", settings.score_criteria)
    VESSA_READ(*reader, "internetCheck", settings.internet_check)
    return settings;
}

Json AppSettings::to_json() const
{
    Json object = Json::object();
    Json targets = Json::array();
    for (const auto& target : custom_targets) {
        targets.push_back(target.to_json());
    }
    object["customTargets"] = std::move(targets);
    object["speedTestBytes"] = speed_test_bytes;
    object["hiddenGroups"] = text_list(hidden_groups);
    object["overlay"] = overlay.to_json();
    object["widget"] = widget.to_json();
    object["scoreCriteria"] = score_criteria.to_json();
    object["internetCheck"] = internet_check ? internet_check->to_json() : Json(nullptr);
    return object;
}

AppSettings default_settings()
{
    return AppSettings{};
}

std::vector<ServiceTarget> builtin_service_targets()
{
    struct Row {
        const char* id;
        const char* label;
        const char* host;
        const char* group;
        ProbeMethod method;
    };
    // The web hosts are each service's main public site, which answers both echoes and TCP.
    static constexpr Row kRows[] = {
        {"cloudflare", "Cloudflare", "1.0.0.1", "Public DNS", ProbeMethod::icmp},
        {"google", "Google", "8.8.8.8", "Public DNS", ProbeMethod::icmp},
        {"quad9", "Quad9", "9.9.9.9", "Public DNS", ProbeMethod::icmp},
        {"steam", "Steam", "store.steampowered.com", "Games", ProbeMethod::icmp},
        {"discord", "Discord", "discord.com", "Games", ProbeMethod::icmp},
        {"twitter", "X (Twitter)", "x.com", "Social Networks", ProbeMethod::automatic},
        {"instagram", "Instagram", "www.instagram.com", "Social Networks", ProbeMethod::automatic},
        {"reddit", "Reddit", "www.reddit.com", "Social Networks", ProbeMethod::automatic},
        {"facebook", "Facebook", "www.facebook.com", "Social Networks", ProbeMethod::automatic},
        {"youtube", "YouTube", "www.youtube.com", "Streaming Platforms", ProbeMethod::automatic},
        {"netflix", "Netflix", "www.netflix.com", "Streaming Platforms", ProbeMethod::automatic},
        {"twitch", "Twitch", "www.twitch.tv", "Streaming Platforms", ProbeMethod::automatic},
        {"azure", "Azure", "azure.microsoft.com", "Cloud Providers", ProbeMethod::icmp},
    };
    std::vector<ServiceTarget> targets;
    targets.reserve(std::size(kRows));
    for (const auto& row : kRows) {
        targets.push_back(ServiceTarget{row.id, row.label, row.host, false, row.group, row.method});
    }
    return targets;
}

std::vector<ServiceTarget> monitored_targets(const AppSettings& settings)
{
    auto targets = builtin_service_targets();
    targets.insert(targets.end(), settings.custom_targets.begin(), settings.custom_targets.end());
    return targets;
}

#undef VESSA_READ

} // namespace vessa::settings

namespace vessa::json {

Decoded<settings::ProbeMethod> Decoder<settings::ProbeMethod>::decode(const Json& value)
{
    using settings::ProbeMethod;
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "enum ProbeMethod"));
    }
    const auto& text = value.get_ref<const std::string&>();
    if (text == "icmp") {
        return ProbeMethod::icmp;
    }
    if (text == "tcp") {
        return ProbeMethod::tcp;
    }
    if (text == "auto" || text == "http") {
        return ProbeMethod::automatic;
    }
    return std::unexpected(unknown_variant(text, {"icmp", "tcp", "auto", "http"}));
}

Decoded<settings::ScoreMode> Decoder<settings::ScoreMode>::decode(const Json& value)
{
    using settings::ScoreMode;
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "enum ScoreMode"));
    }
    const auto& text = value.get_ref<const std::string&>();
    if (text == "standard") {
        return ScoreMode::standard;
    }
    if (text == "slow") {
        return ScoreMode::slow;
    }
    if (text == "custom") {
        return ScoreMode::custom;
    }
    return std::unexpected(unknown_variant(text, {"standard", "slow", "custom"}));
}

} // namespace vessa::json
