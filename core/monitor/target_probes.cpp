#include "core/monitor/target_probes.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/address_text.hpp"
#include "core/common/clock.hpp"
#include "core/monitor/captive_check.hpp"
#include "core/net/source_address.hpp"
#include "core/ping/tcp_probes.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/ping/system_echo.hpp"

namespace vessa::monitor {
namespace {

namespace asio = boost::asio;
using Milliseconds = std::chrono::duration<double, std::milli>;
using Latencies = std::vector<std::optional<double>>;

constexpr std::chrono::milliseconds kSystemEchoTimeout{1'200};
constexpr std::chrono::milliseconds kWanPairTimeout{1'000};
constexpr std::chrono::milliseconds kModemEchoTimeout{800};
constexpr std::chrono::milliseconds kDnsProbeTimeout{1'200};
// A blocking echo is awaited a little past its own time-out, so a crowded pool cannot hold a probe.
constexpr std::chrono::milliseconds kBlockingGrace{300};
// A TCP answer faster than this comes from something on the way (a proxy, a firewall answering
// for the host), not from the internet.
constexpr double kMinimumWanTcpMs = 5.0;

// The first echo of probe_auto is tried on every 20th call only once it has failed: many routers
// answer the second form and not the first, and each unanswered echo holds a pool thread.
std::atomic<std::uint32_t> auto_probe_misses{0};

std::optional<double> elapsed_since(Instant start)
{
    return Milliseconds(MonotonicClock::now() - start).count();
}

// The latest end of a probe's parts: each part keeps its own time-out unless the probe's
// deadline comes first. Without a deadline (callers outside the tick) every part keeps its own.
struct PartLimit {
    std::optional<Instant> deadline;
    std::chrono::milliseconds least{0};

    std::chrono::milliseconds operator()(std::chrono::milliseconds own) const
    {
        own = std::max(own, least);
        if (!deadline) {
            return own;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - MonotonicClock::now());
        return std::clamp(left, std::chrono::milliseconds(1), own);
    }
};

PartLimit limit_of(const TickProbe& probe)
{
    return PartLimit{probe.deadline, probe.least_wait};
}

// One blocking echo on a socket of its own; the answer whose status `wanted` says counts.
struct SystemEcho {
    IpAddress destination;
    std::size_t payload_size = 32;
    std::uint8_t ttl = 128;
    std::chrono::milliseconds timeout{1'000};
    platform::IpStatus wanted = platform::IpStatus::success;
    std::optional<Ipv4Address> from;  // when set, the answer must come from this address
};

asio::awaitable<std::optional<double>> system_echo(SystemEcho echo, PartLimit limit = {})
{
    echo.timeout = limit(echo.timeout);
    if (!echo.destination.is_v4()) {
        co_return std::nullopt;
    }
    auto job = [echo]() -> std::optional<double> {
        auto handle = platform::open_icmp_handle();
        if (!handle) {
            return std::nullopt;
        }
        const std::vector<std::byte> payload(echo.payload_size);
        const auto reply = handle->send_echo(echo.destination.to_v4(), payload,
            platform::EchoRequestOptions{echo.ttl, false}, echo.timeout);
        if (reply.reply_count == 0 || reply.status != echo.wanted) {
            return std::nullopt;
        }
        if (echo.from && reply.address != echo.from) {
            return std::nullopt;
        }
        return reply.round_trip_ms;
    };
    try {
        auto answer = co_await run_blocking_with_limit(echo.timeout + kBlockingGrace, std::move(job));
        co_return answer ? *answer : std::nullopt;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Awaits every part; a part that throws counts as no answer.
asio::awaitable<Latencies> all_of(std::vector<asio::awaitable<std::optional<double>>> parts)
{
    const std::size_t count = parts.size();
    try {
        co_return co_await run_all(std::move(parts));
    } catch (const std::exception&) {
        co_return Latencies(count);
    }
}

asio::awaitable<std::optional<double>> nothing()
{
    co_return std::nullopt;
}

std::string text_of(const IpAddress& address)
{
    return address.to_string();
}

std::optional<double> first_present(std::initializer_list<std::optional<double>> latencies)
{
    for (const auto& latency : latencies) {
        if (latency) {
            return latency;
        }
    }
    return std::nullopt;
}

// The building blocks with each part's time-out cut to the probe's deadline.
asio::awaitable<std::optional<double>> connect_three_within(IpAddress address, std::array<std::uint16_t, 3> ports,
    PartLimit limit);
asio::awaitable<std::optional<double>> echo_within(IpAddress address, PartLimit limit);
asio::awaitable<std::optional<double>> wan_pair_within(IpAddress address, PartLimit limit);
asio::awaitable<std::optional<double>> dns_query_within(IpAddress resolver, PartLimit limit);
asio::awaitable<std::optional<AutoAnswer>> auto_within(IpAddress address, PartLimit limit);

// --- the strategies ---

asio::awaitable<TickProbeResult> probe_wan(const TickProbe& probe, const WanProbe& spec)
{
    const auto s = probe.sequence;
    std::vector<asio::awaitable<std::optional<double>>> echoes;
    echoes.push_back(icmp_ping(probe.icmp, spec.addresses[0], probe.identifier, s, probe.timeout));
    echoes.push_back(icmp_ping(probe.icmp, spec.addresses[1], probe.identifier, static_cast<std::uint16_t>(s + 0x8000), probe.timeout));
    echoes.push_back(icmp_ping(probe.icmp, spec.addresses[2], probe.identifier, static_cast<std::uint16_t>(s + 0x4000), probe.timeout));
    const bool tcp_pair = spec.escalate && !probe.suppress_tcp_pair;
    if (tcp_pair) {
        echoes.push_back(tcp_fallback_ping(spec.addresses[0], probe.timeout));
        echoes.push_back(tcp_fallback_ping(spec.addresses[1], probe.timeout));
    }

    // The captive check runs beside the echoes (after them in the list: indexes 3 and 4 stay the
    // TCP pair's); it tells through `busy` whether it was skipped for another check.
    static const std::vector<std::string> no_hosts;
    const auto& hosts = probe.captive_hosts ? *probe.captive_hosts : no_hosts;
    auto captive = [](const std::vector<std::string>& extra, std::chrono::milliseconds timeout,
                       bool& busy) -> asio::awaitable<std::optional<double>> {
        const CaptiveResult checked = co_await captive_check(monitor_captive_slot(), extra, timeout);
        busy = checked.busy;
        co_return checked.latency_ms;
    };
    bool captive_busy = false;
    const bool captive_runs = spec.escalate;
    if (captive_runs) {
        echoes.push_back(captive(hosts, probe.timeout, captive_busy));
    }
    const auto latencies = co_await all_of(std::move(echoes));
    const std::optional<double> captive_latency = captive_runs ? latencies.back() : std::nullopt;
    struct {
        std::optional<double> latency_ms;
        bool busy;
    } captive_result{captive_latency, captive_busy};

    std::optional<double> tcp_best;
    if (tcp_pair) {
        Latencies counted;
        for (std::size_t i = 3; i < 5; ++i) {
            if (latencies[i] && *latencies[i] >= kMinimumWanTcpMs) {
                counted.push_back(latencies[i]);
            }
        }
        tcp_best = best_finite_latency(counted);
    }
    const Latencies icmp(latencies.begin(), latencies.begin() + 3);
    TickProbeResult result;
    result.latency_ms = best_finite_latency({icmp[0], icmp[1], icmp[2], captive_result.latency_ms, tcp_best});
    for (std::size_t i = 0; i < 3; ++i) {
        result.wan_echoes[i] = icmp[i] && std::isfinite(*icmp[i]) ? icmp[i] : std::nullopt;
    }
    result.wan_fallback = best_finite_latency({captive_result.latency_ms, tcp_best});
    std::size_t fastest = 0;
    bool any_echo = false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (icmp[i] && std::isfinite(*icmp[i]) && (!any_echo || *icmp[i] < *icmp[fastest])) {
            fastest = i;
            any_echo = true;
        }
    }
    result.address = text_of(spec.addresses[any_echo ? fastest : 0]);
    result.icmp_answered = std::ranges::any_of(icmp, [](const auto& l) { return l.has_value(); });
    result.inconclusive = !result.latency_ms && !*result.icmp_answered && captive_result.busy;
    co_return result;
}

asio::awaitable<TickProbeResult> probe_modem(const TickProbe& probe, const ModemProbe& spec)
{
    TickProbeResult result;
    result.address = spec.address.to_string();
    if (!spec.enabled) {
        result.inconclusive = true;
        co_return result;
    }
    const IpAddress modem(spec.address);
    if (!spec.parallel) {
        result.latency_ms = co_await icmp_ping(probe.icmp, modem, probe.identifier, probe.sequence, probe.timeout);
        co_return result;
    }
    std::vector<asio::awaitable<std::optional<double>>> parts;
    parts.push_back(icmp_ping(probe.icmp, modem, probe.identifier, probe.sequence, probe.timeout));
    if (spec.system_echo && spec.hop_distance > 0) {
        parts.push_back(system_echo(SystemEcho{IpAddress(Ipv4Address({1, 1, 1, 1})), 32, spec.hop_distance,
            kModemEchoTimeout, platform::IpStatus::ttl_expired_transit, spec.address}, limit_of(probe)));
    } else {
        parts.push_back(nothing());
    }
    parts.push_back(spec.tcp ? connect_three_within(modem, {80, 443, 53}, limit_of(probe)) : nothing());
    const auto latencies = co_await all_of(std::move(parts));
    result.latency_ms = first_present({latencies[0], latencies[1], latencies[2]});
    co_return result;
}

asio::awaitable<TickProbeResult> probe_vpn(const VpnProbe& spec, PartLimit limit)
{
    auto list = [](std::vector<asio::awaitable<std::optional<double>>> parts) -> asio::awaitable<std::optional<double>> {
        const auto latencies = co_await all_of(std::move(parts));
        co_return best_latency(latencies);
    };
    std::vector<asio::awaitable<std::optional<double>>> peer_echoes;
    std::vector<asio::awaitable<std::optional<double>>> dns_echoes;
    std::vector<asio::awaitable<std::optional<double>>> dns_queries;
    std::vector<asio::awaitable<std::optional<double>>> dns_connects;
    for (const auto& peer : spec.peers) {
        peer_echoes.push_back(echo_within(peer, limit));
    }
    for (const auto& server : spec.dns_servers) {
        dns_echoes.push_back(echo_within(server, limit));
        dns_queries.push_back(dns_query_within(server, limit));
        dns_connects.push_back(connect_three_within(server, {53, 53, 53}, limit));
    }
    std::vector<asio::awaitable<std::optional<double>>> lists;
    lists.push_back(list(std::move(peer_echoes)));
    lists.push_back(list(std::move(dns_echoes)));
    lists.push_back(list(std::move(dns_queries)));
    lists.push_back(list(std::move(dns_connects)));
    const auto best = co_await all_of(std::move(lists));
    TickProbeResult result;
    result.latency_ms = first_present({best[0], best[1], best[2], best[3]});
    if (!spec.peers.empty()) {
        result.address = text_of(spec.peers.front());
    } else if (!spec.dns_servers.empty()) {
        result.address = text_of(spec.dns_servers.front());
    }
    co_return result;
}

} // namespace

std::optional<double> best_latency(const std::vector<std::optional<double>>& latencies)
{
    std::optional<double> best;
    for (const auto& latency : latencies) {
        if (latency && (!best || *latency < *best)) {
            best = latency;
        }
    }
    return best;
}

std::optional<double> best_finite_latency(const std::vector<std::optional<double>>& latencies)
{
    std::optional<double> best;
    for (const auto& latency : latencies) {
        if (latency && std::isfinite(*latency) && (!best || *latency < *best)) {
            best = latency;
        }
    }
    return best;
}

IpAddress wan_probe_extra_address(bool ipv6)
{
    if (ipv6) {
        return IpAddress(Ipv6Address({0x26, 0x20, 0x00, 0xfe, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xfe}));
    }
    return IpAddress(Ipv4Address({9, 9, 9, 9}));
}

std::array<std::uint8_t, 29> dns_probe_query()
{
    return {0x56, 0x54, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 3, 'c', 'o', 'm', 0, 0x00, 0x01, 0x00, 0x01};
}

asio::awaitable<std::optional<double>> tcp_connect_three(IpAddress address, std::uint16_t port1, std::uint16_t port2,
    std::uint16_t port3)
{
    co_return co_await connect_three_within(address, {port1, port2, port3}, {});
}

asio::awaitable<std::optional<double>> probe_tcp(IpAddress address)
{
    co_return co_await tcp_connect_three(address, 80, 443, 53);
}

asio::awaitable<std::optional<double>> icmp_echo_task(IpAddress address)
{
    co_return co_await echo_within(address, {});
}

asio::awaitable<std::optional<double>> probe_wan_pair(IpAddress address)
{
    co_return co_await wan_pair_within(address, {});
}

asio::awaitable<std::optional<double>> probe_dns(IpAddress resolver)
{
    co_return co_await dns_query_within(resolver, {});
}

namespace {

asio::awaitable<std::optional<double>> connect_three_within(IpAddress address, std::array<std::uint16_t, 3> ports,
    PartLimit limit)
{
    try {
        auto connects = vessa::tcp_connect_three(address, ports, limit(kTcpConnectLimit));
        co_return co_await std::move(connects);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

asio::awaitable<std::optional<double>> echo_within(IpAddress address, PartLimit limit)
{
    co_return co_await system_echo(SystemEcho{address, default_echo_payload, 128, kSystemEchoTimeout}, limit);
}

asio::awaitable<std::optional<double>> wan_pair_within(IpAddress address, PartLimit limit)
{
    std::vector<asio::awaitable<std::optional<double>>> echoes;
    echoes.push_back(system_echo(SystemEcho{address, 32, 1, kWanPairTimeout, platform::IpStatus::ttl_expired_transit}, limit));
    echoes.push_back(system_echo(SystemEcho{address, 32, 2, kWanPairTimeout, platform::IpStatus::ttl_expired_transit}, limit));
    const auto latencies = co_await all_of(std::move(echoes));
    co_return first_present({latencies[0], latencies[1]});
}

asio::awaitable<std::optional<double>> dns_query_within(IpAddress resolver, PartLimit limit)
{
    asio::ip::udp::socket socket(co_await asio::this_coro::executor);
    boost::system::error_code error;
    const auto local = net::local_address_for(resolver);
    socket.open(local.protocol(), error);
    if (!error) {
        socket.bind(local, error);
    }
    if (!error) {
        socket.connect(asio::ip::udp::endpoint(resolver, 53), error);
    }
    if (error) {
        co_return std::nullopt;
    }
    const auto query = dns_probe_query();
    const Instant start = MonotonicClock::now();
    auto [send_error, sent] = co_await socket.async_send(asio::buffer(query), asio::as_tuple(asio::use_awaitable));
    if (send_error) {
        co_return std::nullopt;
    }
    std::array<std::uint8_t, 512> answer{};
    auto received = co_await with_time_limit(limit(kDnsProbeTimeout),
        socket.async_receive(asio::buffer(answer), asio::as_tuple(asio::use_awaitable)));
    if (!received || std::get<0>(*received) || std::get<1>(*received) < 12) {
        co_return std::nullopt;
    }
    co_return elapsed_since(start);
}

asio::awaitable<std::optional<AutoAnswer>> auto_within(IpAddress address, PartLimit limit)
{
    if (!address.is_v4()) {
        co_return std::nullopt;
    }
    const bool first_due = auto_probe_misses.load(std::memory_order_relaxed) % 20 == 0;
    std::vector<asio::awaitable<std::optional<double>>> parts;
    parts.push_back(first_due ? echo_within(address, limit) : nothing());
    parts.push_back(echo_within(address, limit));
    parts.push_back(connect_three_within(address, {80, 443, 8080}, limit));
    const auto latencies = co_await all_of(std::move(parts));
    if (latencies[0]) {
        auto_probe_misses.store(0, std::memory_order_relaxed);
        co_return AutoAnswer{0, *latencies[0]};
    }
    if (latencies[1] || latencies[2]) {
        auto_probe_misses.fetch_add(1, std::memory_order_relaxed);
    }
    if (latencies[1]) {
        co_return AutoAnswer{1, *latencies[1]};
    }
    if (latencies[2]) {
        co_return AutoAnswer{2, *latencies[2]};
    }
    co_return std::nullopt;
}

} // namespace

asio::awaitable<std::optional<AutoAnswer>> probe_auto(IpAddress address)
{
    co_return co_await auto_within(address, {});
}

asio::awaitable<TickProbeResult> probe_target(const TickProbe& probe)
{
    TickProbeResult result;
    result.id = probe.id;
    result.label = probe.label;

    // The service-target kinds without an address (the host did not resolve) send nothing.
    const auto unresolved = [&](const std::optional<IpAddress>& address) {
        if (address) {
            result.address = text_of(*address);
            return false;
        }
        result.address = probe.host;
        return true;
    };

    if (const auto* icmp = std::get_if<IcmpProbe>(&probe.spec)) {
        if (!unresolved(icmp->address)) {
            result.latency_ms = co_await icmp_ping(probe.icmp, *icmp->address, probe.identifier, probe.sequence, probe.timeout);
        }
    } else if (const auto* tcp = std::get_if<TcpProbe>(&probe.spec)) {
        if (!unresolved(tcp->address)) {
            result.latency_ms = co_await tcp_fallback_ping(*tcp->address, probe.timeout);
        }
    } else if (const auto* mixed = std::get_if<IcmpThenTcpProbe>(&probe.spec)) {
        if (!unresolved(mixed->address)) {
            if (!mixed->tcp_fallback) {
                result.latency_ms = co_await icmp_ping(probe.icmp, *mixed->address, probe.identifier, probe.sequence, probe.timeout);
                result.icmp_answered = result.latency_ms.has_value();
            } else {
                std::vector<asio::awaitable<std::optional<double>>> parts;
                parts.push_back(icmp_ping(probe.icmp, *mixed->address, probe.identifier, probe.sequence, probe.timeout));
                parts.push_back(tcp_fallback_ping(*mixed->address, probe.timeout));
                const auto latencies = co_await all_of(std::move(parts));
                result.latency_ms = latencies[0] ? latencies[0] : latencies[1];
                result.icmp_answered = latencies[0].has_value();
            }
        }
    } else if (const auto* wan = std::get_if<WanProbe>(&probe.spec)) {
        auto measured = co_await probe_wan(probe, *wan);
        measured.id = probe.id;
        measured.label = probe.label;
        co_return measured;
    } else if (const auto* automatic = std::get_if<AutoProbe>(&probe.spec)) {
        if (!unresolved(automatic->address)) {
            const auto answer = co_await auto_within(*automatic->address, limit_of(probe));
            if (answer) {
                result.latency_ms = answer->latency_ms;
            }
        }
    } else if (const auto* pair = std::get_if<HopPairProbe>(&probe.spec)) {
        result.address = probe.router ? text_of(*probe.router) : std::string();
        if (pair->enabled) {
            result.latency_ms = co_await wan_pair_within(pair->a, limit_of(probe));
            if (!result.latency_ms) {
                result.latency_ms = co_await wan_pair_within(pair->b, limit_of(probe));
            }
        }
    } else if (const auto* vpn = std::get_if<VpnProbe>(&probe.spec)) {
        auto measured = co_await probe_vpn(*vpn, limit_of(probe));
        measured.id = probe.id;
        measured.label = probe.label;
        co_return measured;
    } else if (const auto* modem = std::get_if<ModemProbe>(&probe.spec)) {
        auto measured = co_await probe_modem(probe, *modem);
        measured.id = probe.id;
        measured.label = probe.label;
        co_return measured;
    }
    co_return result;
}

asio::awaitable<TickProbeResult> probe_target_with_deadline(TickProbe probe)
{
    // Every part already ends by the probe's deadline on its own time-out, keeping what the
    // other parts answered. This limit is a last resort for a probe held past that (a starved
    // machine's late timers): a probe it stops loses every answer, so it leaves ample room, and
    // the tick that runs late is caught up by the loop's grid.
    constexpr std::chrono::milliseconds kDeadlineMargin{2'000};
    std::chrono::steady_clock::duration limit = kProbeDeadline;
    if (probe.deadline) {
        limit = std::clamp<std::chrono::steady_clock::duration>(
            *probe.deadline + kDeadlineMargin - MonotonicClock::now(), std::chrono::milliseconds(1), kProbeDeadline);
    }
    // A probe that starts late (the tick starts its probes one after another, and a busy machine
    // may hold them) still ends by the deadline.
    probe.timeout = limit_of(probe)(probe.timeout);
    std::optional<TickProbeResult> finished;
    try {
        finished = co_await with_time_limit(limit, probe_target(probe));
    } catch (const std::exception&) {
        finished.reset();
    }
    if (finished) {
        co_return std::move(*finished);
    }
    TickProbeResult result;
    result.id = probe.id;
    result.label = probe.label;
    result.address = probe.host;
    co_return result;
}

} // namespace vessa::monitor
