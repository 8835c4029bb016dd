#include "core/longrun/longrun_config.hpp"

#include <algorithm>

#include "core/json/record_reader.hpp"

namespace vessa::longrun {

json::Decoded<TargetSpec> TargetSpec::from_json(const json::Json& value)
{
    static constexpr std::string_view fields[] = {"key", "label", "host"};
    auto reader = json::RecordReader::open(value, "struct TargetSpec", fields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    TargetSpec spec;
    auto key = reader->required<std::string>("key");
    if (!key) {
        return std::unexpected(key.error());
    }
    spec.key = std::move(*key);
    if (auto error = reader->read_or("label", spec.label)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("host", spec.host)) {
        return std::unexpected(*error);
    }
    return spec;
}

json::Decoded<Config> Config::from_json(const json::Json& value)
{
    static constexpr std::string_view fields[] = {"targets", "interval_ms", "duration_s", "meta"};
    auto reader = json::RecordReader::open(value, "struct Config", fields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    Config config;
    auto targets = reader->required<std::vector<TargetSpec>>("targets");
    if (!targets) {
        return std::unexpected(targets.error());
    }
    config.targets = std::move(*targets);
    auto interval = reader->required<std::uint64_t>("interval_ms");
    if (!interval) {
        return std::unexpected(interval.error());
    }
    config.interval_ms = *interval;
    if (auto error = reader->read_or("duration_s", config.duration_s)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("meta", config.meta)) {
        return std::unexpected(*error);
    }
    return config;
}

std::uint64_t clamp_interval_ms(std::uint64_t interval_ms)
{
    return std::clamp(interval_ms, kMinIntervalMs, kMaxIntervalMs);
}

std::uint64_t clamp_duration_s(std::uint64_t duration_s)
{
    return std::min(duration_s, kMaxDurationS);
}

std::chrono::milliseconds probe_time_limit(std::uint64_t interval_ms)
{
    return std::min(std::chrono::milliseconds(interval_ms), kMaxProbeTime);
}

KeyKind key_kind(std::string_view key)
{
    if (key == "internet") {
        return KeyKind::internet;
    }
    if (key == "router") {
        return KeyKind::router;
    }
    if (key == "host" || key.starts_with("host:")) {
        return KeyKind::host;
    }
    return KeyKind::unknown;
}

json::Json target_record(const TargetSpec& spec, std::string_view host, std::string_view ip)
{
    json::Json record = json::Json::object();
    record["host"] = host;
    record["ip"] = ip;
    record["key"] = spec.key;
    record["label"] = spec.label;
    return record;
}

} // namespace vessa::longrun
