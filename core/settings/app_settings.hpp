// AppSettings: the one record of user settings, with its sub-records. Each record's fields are in
// declared order, which is also the order its JSON writer emits; each has a strict reader
// (`from_json`, rules below) and a writer (`to_json`), kept side by side.
//
// Reading (the same rules for settings.json and for command arguments):
// - an object (members in any order, unknown keys skipped) or an array giving the fields by
//   position; missing trailing positions take their defaults;
// - an absent key takes its default; a required key (ServiceTarget id/label/host, every
//   Thresholds key) must be present;
// - null only where the field can hold none (internetCheck, x, y);
// - floats accept any number (an opacity beyond the 32-bit range is refused, since it would be
//   written back as null and break the next read); speedTestBytes only a plain whole number;
// - one failure fails the whole value.
// Reading applies no normalisation: values stay exactly as read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/decode.hpp"

namespace vessa::settings {

using json::Decoded;
using json::Json;

// Which probe the monitor uses for a target. Written "icmp", "tcp" and "auto"; a reader also
// takes "http" as `automatic`, so such a value is written back as "auto".
enum class ProbeMethod { icmp, tcp, automatic };

enum class ScoreMode { standard, slow, custom };

std::string_view probe_method_text(ProbeMethod method);
std::string_view score_mode_text(ScoreMode mode);

struct ServiceTarget {
    std::string id;
    std::string label;
    std::string host;
    bool custom = false;
    std::string group = "General";
    ProbeMethod probe_method = ProbeMethod::icmp;

    static Decoded<ServiceTarget> from_json(const Json& value);
    Json to_json() const;
    friend bool operator==(const ServiceTarget&, const ServiceTarget&) = default;
};

struct OverlaySettings {
    bool enabled = false;
    float opacity = 0.85f;
    std::string target_id = "wan";
    std::optional<double> x;
    std::optional<double> y;

    static Decoded<OverlaySettings> from_json(const Json& value);
    Json to_json() const;
    friend bool operator==(const OverlaySettings&, const OverlaySettings&) = default;
};

struct WidgetSettings {
    bool enabled = false;
    bool pinned = true;
    bool launch_as_widget = false;
    float opacity = 0.92f;
    std::optional<double> x;
    std::optional<double> y;

    static Decoded<WidgetSettings> from_json(const Json& value);
    Json to_json() const;
    friend bool operator==(const WidgetSettings&, const WidgetSettings&) = default;
};

// The score's own thresholds. All four keys are required whenever the record is present.
struct Thresholds {
    double ping_good_ms = 150.0;
    double ping_bad_ms = 300.0;
    double jitter_good_ms = 30.0;
    double loss_good_pct = 2.0;

    static Decoded<Thresholds> from_json(const Json& value);
    Json to_json() const;
    friend bool operator==(const Thresholds&, const Thresholds&) = default;
};

struct ScoreCriteria {
    ScoreMode mode = ScoreMode::standard;
    Thresholds custom;

    static Decoded<ScoreCriteria> from_json(const Json& value);
    Json to_json() const;
    friend bool operator==(const ScoreCriteria&, const ScoreCriteria&) = default;
};

// Control-site lists of the internet check: host names or address literals.
struct Controls {
    std::vector<std::string> domestic;
    std::vector<std::string> international;

    static Decoded<Controls> from_json(const Json& value);
    Json to_json() const;
    friend bool operator==(const Controls&, const Controls&) = default;
};

struct AppSettings {
    std::vector<ServiceTarget> custom_targets;
    std::uint64_t speed_test_bytes = 25'000'000;
    std::vector<std::string> hidden_groups;
    OverlaySettings overlay;
    WidgetSettings widget;
    ScoreCriteria score_criteria;
    std::optional<Controls> internet_check;

    static Decoded<AppSettings> from_json(const Json& value);
    Json to_json() const;
    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Every key at its default.
AppSettings default_settings();

// The 13 built-in monitored targets, in their fixed order.
std::vector<ServiceTarget> builtin_service_targets();

// The monitored target list: the built-in targets, then the user's own in their order. Nothing is
// merged: an id that occurs twice stays twice.
std::vector<ServiceTarget> monitored_targets(const AppSettings& settings);

} // namespace vessa::settings

namespace vessa::json {

template <>
struct Decoder<settings::ProbeMethod> {
    static Decoded<settings::ProbeMethod> decode(const Json& value);
};

template <>
struct Decoder<settings::ScoreMode> {
    static Decoded<settings::ScoreMode> decode(const Json& value);
};

} // namespace vessa::json
