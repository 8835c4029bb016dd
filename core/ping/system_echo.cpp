#include "core/ping/system_echo.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <vector>

namespace vessa {
namespace {

using std::chrono::milliseconds;

constexpr std::array<std::byte, 32> zero_payload{};
constexpr milliseconds hop_timeout{2000};
constexpr milliseconds quick_timeout{900};
constexpr std::uint8_t last_trace_ttl = 30;

} // namespace

std::string_view echo_error_name(EchoError error)
{
    switch (error) {
    case EchoError::timeout:
        return "timeout";
    case EchoError::unreachable:
        return "unreachable";
    case EchoError::ttl_expired:
        return "ttl_expired";
    case EchoError::too_big:
        return "too_big";
    case EchoError::send_failed:
        return "send_failed";
    }
    return "timeout";
}

std::uint16_t effective_payload_size(const PingOptions& options)
{
    return std::min(options.size.value_or(default_echo_payload), largest_echo_payload);
}

milliseconds effective_timeout(const PingOptions& options)
{
    if (!options.timeout_ms) {
        return default_echo_timeout;
    }
    return milliseconds(std::clamp<std::uint32_t>(*options.timeout_ms, 100, 30'000));
}

std::optional<EchoOutcome> icmp_send_echo(const IpAddress& destination, const PingOptions& options)
{
    if (!destination.is_v4()) {
        return std::nullopt;
    }
    auto handle = platform::open_icmp_handle();
    if (!handle) {
        return std::nullopt;
    }
    return icmp_send_echo(*handle, destination, options);
}

std::optional<EchoOutcome> icmp_send_echo(platform::IcmpHandle& handle, const IpAddress& destination, const PingOptions& options)
{
    if (!destination.is_v4()) {
        return std::nullopt;
    }
    // The helper sends no echo too small to carry its mark: the echo cannot be attempted this way,
    // and the caller takes its other path (the manual ping its quick ping).
    if (effective_payload_size(options) < handle.smallest_payload()) {
        return std::nullopt;
    }
    std::vector<std::byte> payload(effective_payload_size(options));
    for (std::size_t index = 0; index < payload.size(); ++index) {
        payload[index] = std::byte(index % 256);
    }
    const platform::SystemEchoReply reply = handle.send_echo(destination.to_v4(), payload,
        platform::EchoRequestOptions{options.ttl.value_or(default_echo_ttl), options.dont_fragment}, effective_timeout(options));

    EchoOutcome outcome;
    const auto from = [&] { return reply.address ? std::optional(reply.address->to_string()) : std::nullopt; };
    if (reply.reply_count == 0) {
        outcome.error = reply.status == platform::IpStatus::packet_too_big ? EchoError::too_big : EchoError::timeout;
        return outcome;
    }
    switch (reply.status) {
    case platform::IpStatus::success:
        outcome.rtt_ms = reply.round_trip_ms;
        outcome.from = from();
        outcome.bytes = reply.data_size + 8;
        outcome.ttl = reply.ttl;
        break;
    case platform::IpStatus::dest_net_unreachable:
    case platform::IpStatus::dest_host_unreachable:
    case platform::IpStatus::dest_prot_unreachable:
    case platform::IpStatus::dest_port_unreachable:
        outcome.error = EchoError::unreachable;
        outcome.from = from();
        break;
    case platform::IpStatus::ttl_expired_transit:
        outcome.error = EchoError::ttl_expired;
        outcome.from = from();
        break;
    case platform::IpStatus::packet_too_big:
        outcome.error = EchoError::too_big;
        outcome.from = from();
        break;
    default:
        outcome.error = EchoError::timeout;
        break;
    }
    return outcome;
}

std::optional<double> quick_system_echo(Ipv4Address destination)
{
    auto handle = platform::open_icmp_handle();
    if (!handle) {
        return std::nullopt;
    }
    const platform::SystemEchoReply reply = handle->send_echo(destination, zero_payload, platform::EchoRequestOptions{}, quick_timeout);
    if (reply.reply_count == 0 || reply.status != platform::IpStatus::success) {
        return std::nullopt;
    }
    return reply.round_trip_ms;
}

TracerouteHop hop_echo(platform::IcmpHandle& handle, Ipv4Address destination, std::uint8_t ttl)
{
    return hop_echo(handle, destination, ttl, hop_timeout);
}

TracerouteHop hop_echo(platform::IcmpHandle& handle, Ipv4Address destination, std::uint8_t ttl, milliseconds timeout)
{
    TracerouteHop hop;
    hop.ttl = ttl;
    const platform::SystemEchoReply reply = handle.send_echo(destination, zero_payload, platform::EchoRequestOptions{ttl, false}, timeout);
    if (reply.reply_count == 0) {
        return hop;
    }
    if (reply.status == platform::IpStatus::success || reply.status == platform::IpStatus::ttl_expired_transit) {
        if (reply.address) {
            hop.ip = reply.address->to_string();
        }
        // Whole milliseconds, as a hop's round trip is shown.
        hop.rtt_ms = std::floor(reply.round_trip_ms);
    }
    hop.reached = reply.status == platform::IpStatus::success;
    return hop;
}

std::expected<void, std::string> trace_hops(Ipv4Address destination, const HopSink& sink,
    const CancelFlag& cancel)
{
    auto handle = platform::open_icmp_handle();
    if (!handle) {
        return std::unexpected(handle.error());
    }
    for (std::uint8_t ttl = 1; ttl <= last_trace_ttl; ++ttl) {
        if (cancel.is_cancelled()) {
            break;
        }
        const TracerouteHop hop = hop_echo(*handle, destination, ttl);
        if (!sink(hop) || hop.reached) {
            break;
        }
    }
    return {};
}

} // namespace vessa
