#include "core/diagnosis/measurement.hpp"

#include <array>

namespace vessa::diagnosis {

namespace measurement_names {

template <std::size_t N, class E>
std::string_view pick(const std::array<std::string_view, N>& table, E value)
{
    const auto index = static_cast<std::size_t>(value);
    return index < N ? table[index] : std::string_view{};
}

} // namespace measurement_names

std::string_view check_id_text(CheckId id)
{
    constexpr std::array<std::string_view, kCheckCount> texts{
        "link", "router", "internet", "login", "dns", "ipv6", "mtu", "path", "reach", "speed"};
    return measurement_names::pick(texts, id);
}

std::string_view check_status_text(CheckStatus status)
{
    constexpr std::array<std::string_view, 3> texts{"done", "unavailable", "failed"};
    return measurement_names::pick(texts, status);
}

std::string_view check_reason_text(CheckReason reason)
{
    constexpr std::array<std::string_view, 5> texts{"platform", "no_router", "carrier", "no_internet", "no_ping"};
    return measurement_names::pick(texts, reason);
}

std::string_view check_reason_name(CheckReason reason)
{
    constexpr std::array<std::string_view, 5> names{"Platform", "NoRouter", "Carrier", "NoInternet", "NoPing"};
    return measurement_names::pick(names, reason);
}

void to_json(json::Json& out, const CheckOutcome& outcome)
{
    out = json::Json::object();
    out["id"] = check_id_text(outcome.id);
    out["status"] = check_status_text(outcome.status);
    if (outcome.reason) {
        out["reason"] = check_reason_text(*outcome.reason);
    } else {
        out["reason"] = nullptr;
    }
}

std::string_view connect_outcome_name(ConnectOutcome outcome)
{
    constexpr std::array<std::string_view, 4> names{"Connected", "Refused", "Timeout", "Unreachable"};
    return measurement_names::pick(names, outcome);
}

std::string_view proxy_check_outcome_text(ProxyCheckOutcome outcome)
{
    constexpr std::array<std::string_view, 4> texts{"proxy_ok", "proxy_unreachable", "proxy_auth_required", "proxy_refused"};
    return measurement_names::pick(texts, outcome);
}

std::string_view path_segment_text(PathSegment segment)
{
    constexpr std::array<std::string_view, 5> texts{"home", "provider", "beyond", "vpn", "unknown"};
    return measurement_names::pick(texts, segment);
}

std::string_view path_segment_name(PathSegment segment)
{
    constexpr std::array<std::string_view, 5> names{"Home", "Provider", "Beyond", "Vpn", "Unknown"};
    return measurement_names::pick(names, segment);
}

std::string_view reach_scope_name(ReachScope scope)
{
    constexpr std::array<std::string_view, 5> names{"Full", "DomesticOnly", "InternationalOnly", "NoDns", "Offline"};
    return measurement_names::pick(names, scope);
}

bool is_mobile_link(const Measurement& measurement)
{
    if (measurement.cellular || measurement.link == LinkKind::mobile) {
        return true;
    }
    const auto& vpn = measurement.platform.vpn_interface;
    return vpn && vpn->underlying && classify_link_kind(vpn->underlying->kind_text) == LinkKind::mobile;
}

bool is_untrusted_certificate(const std::optional<tlsinspect::CertIssue>& issue)
{
    return issue == tlsinspect::CertIssue::unknown_issuer;
}

bool any_answer(const Measurement& measurement)
{
    for (const auto& probe : measurement.tcp_443) {
        if (probe.outcome == ConnectOutcome::connected || probe.outcome == ConnectOutcome::refused) {
            return true;
        }
    }
    const auto answered = [](const std::optional<PingStats>& series) { return series && series->received > 0; };
    return answered(measurement.internet) || answered(measurement.internet_2);
}

} // namespace vessa::diagnosis
