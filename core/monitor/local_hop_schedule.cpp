#include "core/monitor/local_hop_schedule.hpp"

#include <limits>

#include "core/localhop/link_state.hpp"
#include "core/localhop/run_local_hop.hpp"
#include "core/monitor/health_score.hpp"
#include "core/monitor/rtt_window.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::monitor {
namespace {

bool is_private(const Ipv4Address& address)
{
    const auto bytes = address.to_bytes();
    return is_private_ipv4(bytes[0], bytes[1]);
}

bool older_than(const std::optional<Instant>& mark, std::chrono::seconds age, Instant now, bool inclusive)
{
    if (!mark) {
        return true;
    }
    const auto passed = std::chrono::duration_cast<std::chrono::seconds>(now - *mark);
    return inclusive ? passed >= age : passed > age;
}

} // namespace

bool local_hop_applies(const net::NetworkInterfaceInfo& info)
{
    if (info.cellular || info.gateway_network || !info.vpn_peers.empty() || !info.vpn_dns.empty() || info.ipv6_only) {
        return false;
    }
    const auto gateway = parse_ip(info.gateway_ip);
    return gateway && gateway->is_v4() && is_private(gateway->to_v4());
}

std::optional<ScheduledModem> schedule_local_hop(state::EngineState& engine,
    const std::shared_ptr<state::EngineState>& shared, const net::NetworkInterfaceInfo& info, std::uint16_t tick,
    const boost::asio::any_io_executor& executor, Instant now)
{
    const bool applies = local_hop_applies(info);
    std::optional<localhop::LocalHopRun> run;
    std::optional<ScheduledModem> modem;
    engine.local_hop.with([&](localhop::LocalHopState& hops) {
        if (!applies) {
            if (!hops.key.empty()) {
                hops = localhop::reset_local_hop({});
            }
            return;
        }
        const std::string key = localhop::network_key(info);
        if (hops.key != key) {
            hops = localhop::reset_local_hop(key);
        }
        const auto& found = hops.result ? hops.result->modem : std::nullopt;
        const auto period = !found ? kLocalHopShortPeriod
                            : hops.modem_misses < 3 ? kLocalHopLongPeriod
                                                    : kLocalHopShortPeriod;
        if (!hops.running && older_than(hops.last_run, period, now, true)) {
            hops.running = true;
            hops.last_run = now;
            const bool full = older_than(hops.last_hourly, kLocalHopFullRunAge, now, false);
            if (full) {
                hops.last_hourly = now;
            }
            const auto local = parse_ip(info.local_ip);
            run = localhop::LocalHopRun{key, parse_ip(info.gateway_ip)->to_v4(),
                local && local->is_v4() ? std::optional(local->to_v4()) : std::nullopt, full, hops.upnp_wan};
        }
        if (found) {
            const auto address = parse_ip(found->address);
            if (address && address->is_v4()) {
                ModemProbe probe;
                probe.address = address->to_v4();
                probe.system_echo = found->path_ttl.has_value();
                probe.hop_distance = found->path_ttl.value_or(0);
                probe.tcp = found->web;
                probe.parallel = hops.modem_misses > 0 || !hops.modem_answered;
                probe.enabled = hops.modem_answered || tick % 5 == 0 || hops.modem_misses == 0;
                modem = ScheduledModem{probe, found->name, found->evidence};
            }
        }
    });
    if (run) {
        vessa::spawn_detached(executor, localhop::run_local_hop(shared, std::move(*run)), "local-hop analysis");
    }
    return modem;
}

boost::asio::awaitable<ModemHop> finish_modem_hop(state::EngineState& engine,
    const std::shared_ptr<state::EngineState>& shared, const ScheduledModem& modem, const TickProbeResult& result,
    const TargetReading& gateway, const TargetReading& wan, const settings::ScoreCriteria& criteria,
    std::optional<Ipv4Address> router, const boost::asio::any_io_executor& executor, std::uint64_t now_ms, Instant now)
{
    const bool answered = result.latency_ms.has_value();
    std::uint32_t misses = 0;
    const bool established = engine.local_hop.with([&](localhop::LocalHopState& hops) {
        if (!result.inconclusive) {
            if (answered) {
                hops.modem_misses = 0;
                hops.modem_answered = true;
            } else if (hops.modem_misses < std::numeric_limits<std::uint32_t>::max()) {
                ++hops.modem_misses;
            }
        }
        misses = hops.modem_misses;
        return hops.modem_answered && hops.modem_misses < 3;
    });

    std::vector<state::Sample> window;
    std::vector<state::Sample> gateway_recent;
    {
        auto histories = co_await engine.histories.lock();
        auto& history = histories->try_emplace("modem", state::new_target_history()).first->second;
        if (!result.inconclusive) {
            history.push(state::Sample{now_ms, result.latency_ms});
            engine.rtt_windows.with([&](auto& windows) { push_rtt_sample(windows["modem"], result.latency_ms, false); });
        }
        window = last_samples(history, 30);
        if (const auto found = histories->find("gateway"); found != histories->end()) {
            gateway_recent = last_samples(found->second, 3);
        }
    }
    const bool gateway_down = gateway.status == TargetStatus::down ||
        (gateway_recent.size() == 3 && std::ranges::none_of(gateway_recent, [](const auto& s) { return s.latency_ms.has_value(); }));
    const bool wan_down = wan.status == TargetStatus::down;

    bool check_router = false;
    const std::optional<ModemFault> fault = engine.local_hop.with([&](localhop::LocalHopState& hops) -> std::optional<ModemFault> {
        std::optional<ModemFault> chosen;
        if (wan_down) {
            if (gateway_down) {
                chosen = ModemFault::router;
            } else if (misses == 0) {
                chosen = ModemFault::upstream;
            } else if (misses >= 3) {
                switch (hops.link) {
                case localhop::LinkState::unknown: chosen = ModemFault::modem_or_line; break;
                case localhop::LinkState::up: chosen = ModemFault::modem_silent; break;
                case localhop::LinkState::down: chosen = ModemFault::modem_line; break;
                }
            }
        }
        const bool modem_side = chosen == ModemFault::modem_or_line || chosen == ModemFault::modem_line ||
                                chosen == ModemFault::modem_silent;
        if (modem_side) {
            if (older_than(hops.last_link_check, kRouterCheckPeriod, now, true)) {
                hops.last_link_check = now;
                check_router = true;
            }
        } else {
            hops.link = localhop::LinkState::unknown;
            hops.last_link_check.reset();
        }
        return chosen;
    });
    if (check_router) {
        vessa::spawn_detached(executor, localhop::refresh_link_state(shared, router), "router WAN link check");
    }

    ModemHop hop;
    hop.name = modem.name;
    hop.evidence = modem.evidence;
    hop.fault = fault;
    hop.reading.id = "modem";
    hop.reading.label = result.label;
    hop.reading.ip = result.address;
    if (wan_down || established || answered) {
        const auto mean = mean_latency(window);
        const double jitter = compute_jitter(window);
        const double loss = loss_pct(window);
        hop.reading.latency_ms = mean ? mean : result.latency_ms;
        hop.reading.jitter_ms = jitter;
        hop.reading.packet_loss_pct = loss;
        hop.reading.status = status_of_level(hop_status(criteria, result.latency_ms, jitter, loss));
    } else {
        hop.reading.status = TargetStatus::degraded;
        hop.reading.unmeasurable = true;
    }
    co_return hop;
}

} // namespace vessa::monitor
