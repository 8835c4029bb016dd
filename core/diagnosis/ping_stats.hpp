// PingStats: one short probe series of the diagnosis reduced to counts, loss, round-trip range and
// jitter, as the report carries it and the rules read it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/json/json.hpp"

namespace vessa::diagnosis {

struct PingStats {
    std::string address;
    bool via_tcp = false; // method "tcp", else "icmp"
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
    double loss_pct = 0.0;
    std::optional<double> avg_ms;
    std::optional<double> min_ms;
    std::optional<double> max_ms;
    double jitter_ms = 0.0; // population standard deviation of the answered round trips

    friend bool operator==(const PingStats&, const PingStats&) = default;
};

// One entry per probe: the round trip when it was answered.
PingStats summarize_samples(std::string address, bool via_tcp, std::span<const std::optional<double>> samples);

// {"address", "method", "sent", "received", "lossPct", "avgMs", "minMs", "maxMs", "jitterMs"}.
void to_json(json::Json& out, const PingStats& stats);

// "192.168.1.1 sent 10, received 9, loss 10.0%, avg 2.4 ms, min 1.9 ms, max 3.8 ms, jitter 0.5 ms (icmp)"
std::string ping_line(const PingStats& stats);

// A number with one digit after the point ("42.0").
std::string one_decimal(double value);
// A duration with one decimal and " ms", or "-" when absent.
std::string ms_text(std::optional<double> value);

} // namespace vessa::diagnosis
