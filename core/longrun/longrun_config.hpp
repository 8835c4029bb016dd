// The request that starts a long-run test, its limits, and the validated targets it names.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/common/address.hpp"
#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::longrun {

inline constexpr std::size_t kMaxTargets = 6;
inline constexpr std::uint64_t kMinIntervalMs = 1'000;
inline constexpr std::uint64_t kMaxIntervalMs = 60'000;
inline constexpr std::uint64_t kMaxDurationS = 604'800;
inline constexpr std::int64_t kSessionsKept = 20;
inline constexpr std::chrono::milliseconds kMaxProbeTime{2'500};
inline constexpr std::chrono::seconds kFlushEvery{10};

// One requested target: "internet", "router", "host" or a key beginning with "host:".
struct TargetSpec {
    std::string key;
    std::string label;
    std::string host;  // read only for host targets

    static json::Decoded<TargetSpec> from_json(const json::Json& value);
};

struct Config {
    std::vector<TargetSpec> targets;
    std::uint64_t interval_ms = 0;
    std::uint64_t duration_s = 0;  // 0: until stopped
    json::Json meta;               // any value; null when absent

    static json::Decoded<Config> from_json(const json::Json& value);
};

// The interval kept between 1,000 and 60,000 ms; the duration at most 604,800 s.
std::uint64_t clamp_interval_ms(std::uint64_t interval_ms);
std::uint64_t clamp_duration_s(std::uint64_t duration_s);
// The interval, at most 2,500 ms: no probe outlives it.
std::chrono::milliseconds probe_time_limit(std::uint64_t interval_ms);

struct InternetTarget {};
struct RouterTarget {};
using TargetKind = std::variant<InternetTarget, RouterTarget, IpAddress>;

// A validated target, in request order.
struct LongRunTarget {
    std::string key;
    TargetKind kind;
};

enum class KeyKind { internet, router, host, unknown };
// Keys compare exactly: "Host" is unknown.
KeyKind key_kind(std::string_view key);

// The stored and answered description of a target: host, ip, key, label (in that order).
json::Json target_record(const TargetSpec& spec, std::string_view host, std::string_view ip);

} // namespace vessa::longrun
