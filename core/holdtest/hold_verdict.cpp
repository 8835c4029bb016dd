#include "core/holdtest/hold_verdict.hpp"

#include <algorithm>
#include <limits>

namespace vessa::holdtest {

namespace {

constexpr std::uint64_t kLargeBurstBytes = 65'536;
constexpr std::uint64_t kLeastMeasuredBytes = 262'144;
constexpr std::uint64_t kThrottledKbps = 199;
constexpr std::uint32_t kLateResetMs = 1'000;
constexpr std::uint32_t kShortCutMs = 3'000;
constexpr std::uint32_t kPacedMarginMs = 500;

std::uint32_t floored_difference(std::uint32_t later, std::uint32_t earlier)
{
    return later > earlier ? later - earlier : 0;
}

bool is_main_line(const Exchange& exchange)
{
    return !is_control_connection(exchange.conn);
}

const Exchange* first_on_connection(std::span<const Exchange> exchanges, std::uint8_t conn, ExchangePhase phase)
{
    for (const auto& exchange : exchanges) {
        if (exchange.conn == conn && exchange.phase == phase) {
            return &exchange;
        }
    }
    return nullptr;
}

HoldCode cut_kind(std::span<const Connection> connections, std::span<const Exchange> exchanges,
    std::uint64_t bytes_before_cut, std::uint32_t ms_before_cut)
{
    const auto time_rule = [&] {
        return ms_before_cut <= kShortCutMs ? HoldCode::cut_after_time : HoldCode::cut_after_bytes;
    };
    const auto control_opened = opened_ms_of(connections, 3);
    if (!control_opened) {
        return time_rule();
    }
    const Exchange* control = first_on_connection(exchanges, 3, ExchangePhase::control);
    if (control == nullptr) {
        return time_rule();
    }
    if (control->end != ExchangeEnd::complete) {
        // The control connection was cut after less than four fifths of what the held one got:
        // the network cuts on time, not on volume.
        return control->bytes * 10 < bytes_before_cut * 8 ? HoldCode::cut_after_time : HoldCode::cut_after_bytes;
    }
    const Exchange* paced = first_on_connection(exchanges, 3, ExchangePhase::paced);
    if (paced == nullptr) {
        return time_rule();
    }
    if (paced->end != ExchangeEnd::complete) {
        return paced->bytes == 0 ? HoldCode::cut_after_time : HoldCode::cut_after_bytes;
    }
    const std::uint32_t lived = floored_difference(paced->done_ms, *control_opened);
    const std::uint64_t margin = static_cast<std::uint64_t>(ms_before_cut) + kPacedMarginMs;
    if (lived > std::min<std::uint64_t>(margin, std::numeric_limits<std::uint32_t>::max())) {
        return HoldCode::cut_after_bytes;
    }
    return time_rule();
}

} // namespace

std::optional<std::uint32_t> opened_ms_of(std::span<const Connection> connections, std::uint8_t index)
{
    for (const auto& connection : connections) {
        if (connection.index == index && connection.ok) {
            return connection.opened_ms;
        }
    }
    return std::nullopt;
}

HoldResult hold_verdict(std::span<const Connection> connections, std::span<const Exchange> exchanges)
{
    HoldResult result;
    for (const auto& exchange : exchanges) {
        if (exchange.phase == ExchangePhase::control && exchange.end == ExchangeEnd::complete) {
            ++result.controls_ok;
        }
        if (is_main_line(exchange)) {
            result.total_bytes += exchange.bytes;
        }
    }
    for (const auto& connection : connections) {
        if (is_control_connection(connection.index)) {
            ++result.controls;
        }
    }

    const bool any_main_line = std::any_of(exchanges.begin(), exchanges.end(), is_main_line);
    if (!opened_ms_of(connections, kHeldConnection) || !any_main_line) {
        result.code = HoldCode::site_failed;
        return result;
    }
    if (std::any_of(exchanges.begin(), exchanges.end(),
            [](const Exchange& exchange) { return is_main_line(exchange) && exchange.challenged; })) {
        result.code = HoldCode::site_refused;
        return result;
    }

    std::size_t cut_at = exchanges.size();
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        if (is_main_line(exchanges[i]) && is_cut(exchanges[i].end)) {
            cut_at = i;
            break;
        }
    }
    if (cut_at < exchanges.size()) {
        if (result.controls_ok == 0) {
            result.code = HoldCode::site_failed;
            return result;
        }
        const Exchange& cut = exchanges[cut_at];
        const std::uint32_t start = opened_ms_of(connections, cut.conn).value_or(cut.sent_ms);
        std::uint32_t last_byte = start;
        for (std::size_t i = cut_at + 1; i-- > 0;) {
            const Exchange& earlier = exchanges[i];
            if (is_main_line(earlier) && earlier.conn == cut.conn && earlier.last_byte_ms) {
                last_byte = *earlier.last_byte_ms;
                break;
            }
        }
        if (cut.end == ExchangeEnd::reset) {
            const std::uint32_t reference = cut.last_byte_ms ? *cut.last_byte_ms : std::max(cut.sent_ms, last_byte);
            const std::uint32_t gap = floored_difference(cut.done_ms, reference);
            if (gap >= kLateResetMs) {
                result.reset_later = true;
                result.reset_after_ms = gap;
            }
        }
        if (cut.phase == ExchangePhase::idle) {
            result.code = HoldCode::idle_killed;
            result.idle_s = cut.idle_s;
            return result;
        }
        std::uint64_t bytes_before_cut = 0;
        for (std::size_t i = 0; i <= cut_at; ++i) {
            if (is_main_line(exchanges[i]) && exchanges[i].conn == cut.conn) {
                bytes_before_cut += exchanges[i].bytes;
            }
        }
        const std::uint32_t ms_before_cut = floored_difference(last_byte, start);
        result.bytes_before_cut = bytes_before_cut;
        result.ms_before_cut = ms_before_cut;
        result.code = cut_kind(connections, exchanges, bytes_before_cut, ms_before_cut);
        return result;
    }

    std::uint64_t large_bytes = 0;
    std::uint64_t transfer_ms = 0;
    bool any_large = false;
    for (const auto& exchange : exchanges) {
        if (!is_main_line(exchange) || exchange.phase != ExchangePhase::burst || exchange.bytes < kLargeBurstBytes) {
            continue;
        }
        any_large = true;
        large_bytes += exchange.bytes;
        if (exchange.first_byte_ms && exchange.last_byte_ms) {
            // A transfer inside one millisecond still took time: count it as 1 ms.
            transfer_ms += std::max<std::uint32_t>(floored_difference(*exchange.last_byte_ms, *exchange.first_byte_ms), 1);
        }
    }
    result.code = HoldCode::hold_ok;
    if (!any_large || large_bytes < kLeastMeasuredBytes || transfer_ms == 0) {
        return result;
    }
    const std::uint64_t rate = large_bytes * 8 / transfer_ms;
    result.kbps = static_cast<std::uint32_t>(std::min<std::uint64_t>(rate, std::numeric_limits<std::uint32_t>::max()));
    result.code = rate <= kThrottledKbps ? HoldCode::throttled : HoldCode::hold_ok;
    return result;
}

std::vector<TimelinePoint> hold_timeline(std::span<const ByteSample> samples, std::uint32_t start_ms)
{
    std::vector<TimelinePoint> timeline;
    for (const auto& sample : samples) {
        if (sample.conn != kHeldConnection) {
            continue;
        }
        const std::uint32_t since = floored_difference(sample.ms, start_ms);
        const std::uint32_t bucket = since - since % 100;
        if (!timeline.empty() && timeline.back().first == bucket) {
            const std::uint64_t sum = static_cast<std::uint64_t>(timeline.back().second) + sample.bytes;
            timeline.back().second =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
        } else {
            timeline.emplace_back(bucket, sample.bytes);
        }
    }
    return timeline;
}

} // namespace vessa::holdtest
