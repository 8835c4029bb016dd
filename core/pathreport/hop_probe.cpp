#include "core/pathreport/hop_probe.hpp"

#include <algorithm>
#include <atomic>

#include "core/ping/probes.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"
#include "platform/icmp/system_echo.hpp"

namespace vessa::pathreport {
namespace {

// Shared by every hop probe of the process, so concurrent probes of one address through the
// socket client never reuse a sequence number.
std::atomic<std::uint16_t> hop_sequence{0};

// The pool job may outlive this margin only when the pool is overloaded; it is then treated as a
// failed task and the echo goes through the socket client.
constexpr std::chrono::milliseconds kJobMargin{1'000};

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
        auto job = [address, options] { return platform::icmp_send_echo(IpAddress(address), options); };
        const auto attempt = co_await run_blocking_with_limit(kHopEchoTimeout + kJobMargin, std::move(job));
        std::optional<double> rtt;
        if (!attempt || !*attempt) {
            rtt = co_await icmp_ping(clients, IpAddress(address), kHopFallbackIdentifier, sequence, kHopEchoTimeout);
        } else if (const platform::EchoOutcome& outcome = **attempt; !outcome.error && outcome.rtt_ms) {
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
