#include "core/monitor/rtt_window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vessa::monitor {

bool usable_latency(std::optional<double> latency_ms)
{
    return latency_ms && std::isfinite(*latency_ms) && *latency_ms >= 0.0;
}

void push_rtt_sample(state::RttWindow& window, std::optional<double> latency_ms, bool is_wan)
{
    window.last_result = latency_ms;
    if (usable_latency(latency_ms)) {
        window.misses = 0;
        if (window.samples.size() >= kRttWindowLength) {
            window.samples.pop_front();
        }
        window.samples.push_back(*latency_ms);
        return;
    }
    if (window.misses < std::numeric_limits<std::uint32_t>::max()) {
        ++window.misses;
    }
    // The internet's history of good round trips outlives an outage: it sets the time-out the
    // first answers after the outage are judged by.
    if (!is_wan && window.misses >= 5) {
        window.samples.clear();
    }
}

std::chrono::milliseconds probe_timeout(std::string_view target_id, const state::RttWindow* window)
{
    const bool is_wan = target_id == "wan";
    double base = is_wan ? 1'500.0 : 900.0;
    if (window != nullptr && !window->samples.empty()) {
        std::vector<double> sorted(window->samples.begin(), window->samples.end());
        std::ranges::sort(sorted);
        const auto n = sorted.size();
        const auto k = std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(n))), 1, n);
        base = sorted[k - 1] * 2.75;
    }
    const std::uint32_t misses = window != nullptr ? window->misses : 0;
    if (is_wan && misses >= 2) {
        base = std::max(base, 900.0 + 400.0 * static_cast<double>(misses));
    }
    const double limited = std::min(std::max(base, 900.0), 3'000.0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(limited));
}

bool wan_escalation(const state::RttWindow* wan_window, std::optional<std::uint32_t> wan_icmp_misses)
{
    if (wan_window != nullptr) {
        if (wan_window->misses != 0) {
            return true;
        }
        if (wan_window->last_result && *wan_window->last_result > 400.0) {
            return true;
        }
    }
    return wan_icmp_misses.value_or(0) >= 5;
}

} // namespace vessa::monitor
