#include "core/pathreport/hop_probe.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

#include "core/ping/probes.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"
#include "core/ping/system_echo.hpp"

namespace vessa::pathreport {
namespace {

// Shared by every hop probe of the process, so concurrent probes of one address through the
// socket client never reuse a sequence number.
std::atomic<std::uint16_t> hop_sequence{0};

// One echo on the blocking pool: nothing when it could not be attempted or the job failed. The
// echo bounds itself by its time-out, so the wait needs no limit of its own.
boost::asio::awaitable<std::optional<EchoOutcome>> system_echo(Ipv4Address address, PingOptions options)
{
    auto job = [address, options] { return icmp_send_echo(IpAddress(address), options); };
    try {
        auto outcome = co_await run_blocking(std::move(job));
        co_return outcome;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

boost::asio::awaitable<HopProbe> probe_hop(const state::EngineState& state, Ipv4Address address, std::uint8_t count)
{
    const IcmpClients clients{state.icmp_v4, state.icmp_v6};
    const PingOptions options{.size = kHopEchoPayload,
                              .ttl = std::nullopt,
                              .dont_fragment = false,
                              .timeout_ms = static_cast<std::uint32_t>(kHopEchoTimeout.count())};
    HopProbe result;
    const int echoes = std::max<int>(count, 1);
    for (int i = 0; i < echoes; ++i) {
        if (i > 0) {
            co_await sleep_for(kHopEchoPause);
        }
        const std::uint16_t sequence = hop_sequence.fetch_add(1, std::memory_order_relaxed);
        const auto attempt = co_await system_echo(address, options);
        std::optional<double> rtt;
        if (!attempt) {
            auto fallback = co_await icmp_ping(clients, IpAddress(address), kHopFallbackIdentifier, sequence,
                                               kHopEchoTimeout);
            rtt = fallback;
        } else if (const EchoOutcome& outcome = *attempt; !outcome.error && outcome.rtt_ms) {
            rtt = outcome.rtt_ms;
            result.reply_ttl = outcome.ttl;
        }
        if (rtt) {
            result.rtt_ms = result.rtt_ms ? std::min(*result.rtt_ms, *rtt) : *rtt;
        }
    }
    co_return result;
}

} // namespace vessa::pathreport
