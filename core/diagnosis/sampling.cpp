#include "core/diagnosis/sampling.hpp"

#include <algorithm>
#include <vector>

#include "core/common/address_text.hpp"
#include "platform/base/random.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::diagnosis {

ConnectOutcome connect_outcome_of(net::ConnectState state)
{
    switch (state) {
    case net::ConnectState::connected: return ConnectOutcome::connected;
    case net::ConnectState::refused: return ConnectOutcome::refused;
    case net::ConnectState::timed_out: return ConnectOutcome::timeout;
    case net::ConnectState::failed: break;
    }
    return ConnectOutcome::unreachable;
}

boost::asio::awaitable<ConnectResult> tcp_connect_probe(IpAddress address, std::uint16_t port,
    std::chrono::milliseconds limit)
{
    auto connecting = net::connect_tcp({address, port}, limit);
    // The open connection, if any, closes when the attempt goes out of scope.
    const auto attempt = co_await std::move(connecting);
    const double ms = std::clamp(attempt.elapsed_ms, 0.0, 4'294'967'295.0);
    co_return ConnectResult{.outcome = connect_outcome_of(attempt.state), .ms = static_cast<std::uint32_t>(ms)};
}

boost::asio::awaitable<PingSample> ping_sample(const IcmpClients& clients, std::uint16_t identifier,
    std::uint16_t sequence, IpAddress address, std::chrono::milliseconds wait)
{
    const bool has_client = address.is_v4() ? clients.v4 != nullptr : clients.v6 != nullptr;
    if (has_client) {
        auto echo = icmp_ping(clients, address, identifier, sequence, wait);
        const auto rtt = co_await std::move(echo);
        co_return PingSample{.answered = rtt.has_value(), .ms = rtt.value_or(0.0), .via_tcp = false};
    }
    auto probe = tcp_connect_probe(address, tcp_fallback_port, wait);
    const auto connect = co_await std::move(probe);
    const bool answered = connect.outcome == ConnectOutcome::connected || connect.outcome == ConnectOutcome::refused;
    co_return PingSample{.answered = answered, .ms = static_cast<double>(connect.ms), .via_tcp = true};
}

boost::asio::awaitable<PingStats> ping_samples(IcmpClients clients, IpAddress address, std::uint32_t count,
    std::uint64_t pause_ms, std::uint32_t give_up_after, std::chrono::milliseconds wait)
{
    const std::uint16_t identifier = random_u16();
    std::vector<std::optional<double>> samples;
    samples.reserve(count);
    bool via_tcp = false;
    for (std::uint32_t seq = 1; seq <= count; ++seq) {
        auto probe = ping_sample(clients, identifier, static_cast<std::uint16_t>(seq), address, wait);
        const auto sample = co_await std::move(probe);
        samples.push_back(sample.answered ? std::optional(sample.ms) : std::nullopt);
        via_tcp = sample.via_tcp;
        const bool all_silent = std::ranges::none_of(samples, [](const auto& s) { return s.has_value(); });
        if (give_up_after > 0 && seq >= give_up_after && all_silent) {
            break;
        }
        if (seq != count) {
            co_await sleep_for(std::chrono::milliseconds(pause_ms));
        }
    }
    co_return summarize_samples(address_text(address), via_tcp, samples);
}

boost::asio::awaitable<PingStats> tcp_samples(IpAddress address, std::uint16_t port, std::uint32_t count,
    std::uint64_t pause_ms)
{
    std::vector<std::optional<double>> samples;
    samples.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto probe = tcp_connect_probe(address, port, std::chrono::milliseconds(1500));
        const auto connect = co_await std::move(probe);
        const bool answered = connect.outcome == ConnectOutcome::connected || connect.outcome == ConnectOutcome::refused;
        samples.push_back(answered ? std::optional(static_cast<double>(connect.ms)) : std::nullopt);
        if (i + 1 != count) {
            co_await sleep_for(std::chrono::milliseconds(pause_ms));
        }
    }
    co_return summarize_samples(address_text(address), true, samples);
}

} // namespace vessa::diagnosis
