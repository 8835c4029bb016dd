#include "core/diagnosis/ping_stats.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

namespace vessa::diagnosis {

PingStats summarize_samples(std::string address, bool via_tcp, std::span<const std::optional<double>> samples)
{
    PingStats stats;
    stats.address = std::move(address);
    stats.via_tcp = via_tcp;
    std::vector<double> answered;
    for (const auto& sample : samples) {
        if (sample) {
            answered.push_back(*sample);
        }
    }
    stats.sent = static_cast<std::uint32_t>(samples.size());
    stats.received = static_cast<std::uint32_t>(answered.size());
    if (stats.sent > 0) {
        stats.loss_pct = static_cast<double>(stats.sent - stats.received) / static_cast<double>(stats.sent) * 100.0;
    }
    if (answered.empty()) {
        return stats;
    }
    double sum = 0.0;
    double smallest = answered.front();
    double largest = answered.front();
    for (const double value : answered) {
        sum += value;
        // A NaN never wins against a number.
        if (std::isnan(smallest) || value < smallest) {
            smallest = value;
        }
        if (std::isnan(largest) || value > largest) {
            largest = value;
        }
    }
    const double mean = sum / static_cast<double>(answered.size());
    stats.avg_ms = mean;
    stats.min_ms = smallest;
    stats.max_ms = largest;
    if (answered.size() > 1) {
        double squares = 0.0;
        for (const double value : answered) {
            squares += (value - mean) * (value - mean);
        }
        stats.jitter_ms = std::sqrt(squares / static_cast<double>(answered.size()));
    }
    return stats;
}

void to_json(json::Json& out, const PingStats& stats)
{
    out = json::Json::object();
    out["address"] = stats.address;
    out["method"] = stats.via_tcp ? "tcp" : "icmp";
    out["sent"] = stats.sent;
    out["received"] = stats.received;
    out["lossPct"] = stats.loss_pct;
    json::put_nullable(out, "avgMs", stats.avg_ms);
    json::put_nullable(out, "minMs", stats.min_ms);
    json::put_nullable(out, "maxMs", stats.max_ms);
    out["jitterMs"] = stats.jitter_ms;
}

std::string one_decimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string ms_text(std::optional<double> value)
{
    return value ? one_decimal(*value) + " ms" : "-";
}

std::string ping_line(const PingStats& stats)
{
    return stats.address + " sent " + std::to_string(stats.sent) + ", received " + std::to_string(stats.received)
        + ", loss " + one_decimal(stats.loss_pct) + "%, avg " + ms_text(stats.avg_ms) + ", min " + ms_text(stats.min_ms)
        + ", max " + ms_text(stats.max_ms) + ", jitter " + one_decimal(stats.jitter_ms) + " ms ("
        + (stats.via_tcp ? "tcp" : "icmp") + ")";
}

} // namespace vessa::diagnosis
