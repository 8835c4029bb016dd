#include "core/monitor/monitor_tick.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/common/clock.hpp"
#include "platform/base/random.hpp"
#include "core/monitor/health_score.hpp"
#include "core/monitor/incident_log.hpp"
#include "core/monitor/local_hop_schedule.hpp"
#include "core/monitor/rtt_window.hpp"
#include "core/monitor/target_probes.hpp"
#include "core/monitor/tick_reading.hpp"
#include "core/monitor/wan_follower.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/settings/score_criteria.hpp"
#include "core/state/engine_state.hpp"
#include "core/wanprobe/probe_addresses.hpp"

namespace vessa::monitor {
namespace {

namespace asio = boost::asio;

struct TickEntry {
    std::string id;
    std::string label;
    std::string host;
    ProbeSpec spec;
};

enum class EntryRole { gateway, wan, vpn, modem, service };

RouterKind router_kind_of(const net::NetworkInterfaceInfo& info, const std::optional<IpAddress>& router)
{
    if (!info.cellular) {
        return RouterKind::lan;
    }
    return router ? RouterKind::carrier_hop : RouterKind::carrier;
}

std::vector<IpAddress> parsed_addresses(const std::vector<std::string>& texts)
{
    std::vector<IpAddress> addresses;
    for (const auto& text : texts) {
        if (auto address = parse_ip(text)) {
            addresses.push_back(*address);
        }
    }
    return addresses;
}

std::string joined(const std::vector<IpAddress>& addresses)
{
    std::string text;
    for (const auto& address : addresses) {
        text += address.to_string();
        text += ',';
    }
    return text;
}

std::uint32_t saturating_increment(std::uint32_t value)
{
    return value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1;
}

ProbeSpec service_spec(settings::ProbeMethod method, const std::optional<IpAddress>& address, std::uint32_t icmp_misses)
{
    switch (method) {
    case settings::ProbeMethod::icmp: return IcmpProbe{address};
    case settings::ProbeMethod::tcp: return TcpProbe{address};
    case settings::ProbeMethod::automatic: return IcmpThenTcpProbe{address, icmp_misses >= 5};
    }
    return IcmpProbe{address};
}

// The tick's service-target names, each looked up once, all at once, each bounded.
asio::awaitable<std::vector<std::optional<IpAddress>>> resolve_targets(std::shared_ptr<state::EngineState> engine,
    const std::vector<settings::ServiceTarget>& targets)
{
    std::vector<std::string> hosts;
    std::unordered_map<std::string, std::size_t> index_of;
    std::vector<std::size_t> target_host(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto [entry, added] = index_of.try_emplace(targets[i].host, hosts.size());
        if (added) {
            hosts.push_back(targets[i].host);
        }
        target_host[i] = entry->second;
    }
    std::vector<asio::awaitable<std::optional<IpAddress>>> lookups;
    lookups.reserve(hosts.size());
    for (const auto& host : hosts) {
        lookups.push_back(resolve_host_within(engine, host, kTickLookupLimit));
    }
    const auto answers = co_await run_all(std::move(lookups));
    std::vector<std::optional<IpAddress>> addresses(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        addresses[i] = answers[target_host[i]];
    }
    co_return addresses;
}

// Keeps a tick's metrics for the loop to send at the tick's deadline; tool events pass at once.
class HeldMetrics final : public events::EventSink {
public:
    explicit HeldMetrics(std::shared_ptr<events::EventSink> sink) : sink_(std::move(sink)) {}

    void emit_metrics(const VessaMetrics& metrics) override { metrics_ = metrics; }
    void emit_tool_event(const ToolEvent& event) override { sink_->emit_tool_event(event); }

    std::optional<VessaMetrics> take() { return std::exchange(metrics_, std::nullopt); }

private:
    std::shared_ptr<events::EventSink> sink_;
    std::optional<VessaMetrics> metrics_;  // only the loop's task touches it
};

std::string text_of_address(const std::array<IpAddress, kWanAddresses>& addresses, std::size_t index)
{
    return addresses[std::min(index, addresses.size() - 1)].to_string();
}

} // namespace

std::chrono::milliseconds tick_budget(std::uint64_t interval_ms)
{
    // A tenth of the interval is left for the results, the metrics and the loop's own wait.
    const std::uint64_t interval = std::max(interval_ms, kShortestIntervalMs);
    return std::chrono::milliseconds(interval - interval / 10);
}

asio::awaitable<std::optional<std::string>> monitor_tick(std::shared_ptr<state::EngineState> shared,
    std::shared_ptr<events::EventSink> sink, std::uint16_t seed, std::uint16_t tick, TickWaits waits)
{
    state::EngineState& engine = *shared;
    const auto executor = co_await asio::this_coro::executor;
    // Every probe of this tick has ended by then, answered or not, so the next tick starts on time.
    const Instant deadline = MonotonicClock::now() + std::max(tick_budget(engine.interval_ms), waits.least);
    // The tick's samples and incidents carry the time the tick began, not the time its probes
    // ended: a lost echo holds its probe to the deadline, and stamping on return would set a
    // lossy tick most of a second after its neighbours.
    const std::uint64_t tick_ms = now_unix_ms();

    // Phase 1: snapshots, each lock held only while copying.
    const net::NetworkInterfaceInfo info = co_await engine.network_interface.copy();
    settings::ScoreCriteria criteria;
    std::vector<std::string> hidden_groups;
    auto captive_hosts = std::make_shared<std::vector<std::string>>();
    {
        auto live = co_await engine.settings.lock();
        criteria = settings::effective_score_criteria(live->score_criteria);
        hidden_groups = live->hidden_groups;
        if (live->internet_check) {
            captive_hosts->insert(captive_hosts->end(), live->internet_check->domestic.begin(), live->internet_check->domestic.end());
            captive_hosts->insert(captive_hosts->end(), live->internet_check->international.begin(),
                live->internet_check->international.end());
        }
    }
    const std::string active_id = co_await engine.active_target.copy();
    std::vector<settings::ServiceTarget> targets;
    {
        auto list = co_await engine.targets.lock();
        for (const auto& target : *list) {
            // A hidden group is hidden from the probes too, except for the target the user watches.
            if (target.id == active_id || std::ranges::find(hidden_groups, target.group) == hidden_groups.end()) {
                targets.push_back(target);
            }
        }
    }

    // Phase 2: the entries.
    // "0.0.0.0" is what the interface reads without a default route; an echo to it would be
    // answered by this machine itself and show a router that is not there.
    std::optional<IpAddress> router = parse_ip(info.gateway_ip);
    if (router && router->is_unspecified()) {
        router.reset();
    }
    const bool cellular = info.cellular;
    const bool network_known = info.gateway_network.has_value();
    const RouterKind router_kind = router_kind_of(info, router);
    const std::string gateway_key = info.gateway_ip + "|" +
        (network_known ? std::to_string(*info.gateway_network) : std::string("-")) + "|" + (cellular ? "1" : "0");
    bool router_counts_answered = false;
    {
        auto record = co_await engine.router_answered.lock();
        router_counts_answered = (record->key == gateway_key && record->answered) || tick % 5 == 0;
    }
    const auto internet = wanprobe::wan_probe_addresses(info.ipv6_only);

    std::vector<TickEntry> entries;
    std::vector<EntryRole> roles;
    entries.reserve(targets.size() + 4);
    if (cellular) {
        entries.push_back({"gateway", "Router", "", HopPairProbe{internet[0], internet[1], router_counts_answered}});
    } else if (network_known && router) {
        entries.push_back({"gateway", "Router", "", AutoProbe{router}});
    } else {
        entries.push_back({"gateway", "Router", "", IcmpProbe{router}});
    }
    roles.push_back(EntryRole::gateway);
    const std::array<IpAddress, kWanAddresses> wan_addresses{
        internet[0], internet[1], wan_probe_extra_address(info.ipv6_only)};
    entries.push_back({"wan", "Internet (WAN)", "", WanProbe{wan_addresses, false}});
    roles.push_back(EntryRole::wan);
    const auto vpn_peers = parsed_addresses(info.vpn_peers);
    const auto vpn_dns = parsed_addresses(info.vpn_dns);
    const std::string vpn_key = joined(vpn_peers) + "|" + joined(vpn_dns);
    if (!vpn_peers.empty() || !vpn_dns.empty()) {
        entries.push_back({"vpn", "VPN server", "", VpnProbe{vpn_peers, vpn_dns}});
        roles.push_back(EntryRole::vpn);
    }
    const auto modem = schedule_local_hop(engine, shared, info, tick, executor);
    if (modem) {
        entries.push_back({"modem", "Modem", "", modem->probe});
        roles.push_back(EntryRole::modem);
    }
    const auto icmp_misses = co_await engine.miss_counts.copy();
    const auto addresses = co_await resolve_targets(shared, targets);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto misses = icmp_misses.find(targets[i].id);
        entries.push_back({targets[i].id, targets[i].label, targets[i].host,
            service_spec(targets[i].probe_method, addresses[i], misses == icmp_misses.end() ? 0 : misses->second)});
        roles.push_back(EntryRole::service);
    }

    // Phase 3: time-outs, then every probe at once.
    std::vector<std::chrono::milliseconds> timeouts(entries.size());
    engine.rtt_windows.with([&](const std::unordered_map<std::string, state::RttWindow>& windows) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto found = windows.find(entries[i].id);
            timeouts[i] = probe_timeout(entries[i].id, found == windows.end() ? nullptr : &found->second);
        }
        const auto wan_window = windows.find("wan");
        const auto wan_misses = icmp_misses.find("wan");
        std::get<WanProbe>(entries[1].spec).escalate =
            wan_escalation(wan_window == windows.end() ? nullptr : &wan_window->second,
                wan_misses == icmp_misses.end() ? std::nullopt : std::optional(wan_misses->second));
    });
    const bool suppress_tcp_pair = !vpn_peers.empty() || !vpn_dns.empty() || (!cellular && network_known);
    const IcmpClients icmp{engine.icmp_v4, engine.icmp_v6};
    std::vector<asio::awaitable<TickProbeResult>> probes;
    probes.reserve(entries.size());
    const auto time_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MonotonicClock::now());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TickProbe probe;
        probe.id = entries[i].id;
        probe.label = entries[i].label;
        probe.host = entries[i].host;
        probe.timeout = std::clamp(time_left, std::chrono::milliseconds(1), timeouts[i]);
        probe.deadline = deadline;
        probe.least_wait = waits.least;
        probe.spec = entries[i].spec;
        probe.icmp = icmp;
        probe.captive_hosts = captive_hosts;
        probe.identifier = static_cast<std::uint16_t>(seed + i);
        probe.sequence = tick;
        probe.suppress_tcp_pair = suppress_tcp_pair;
        probe.router = router;
        probes.push_back(probe_target_with_deadline(std::move(probe)));
    }
    const std::vector<TickProbeResult> results = co_await run_all(std::move(probes));

    // Phase 4: the results, with the histories, the incident log and the miss counts held
    // together so a reader never sees half a tick.
    std::unordered_map<std::string, TargetReading> readings;
    std::optional<TickProbeResult> modem_result;
    const settings::Thresholds limits = settings::score_thresholds(criteria);
    {
        auto histories = co_await engine.histories.lock();
        auto incidents = co_await engine.incidents.lock();
        auto misses = co_await engine.miss_counts.lock();
        for (std::size_t i = 0; i < results.size(); ++i) {
            const TickProbeResult& result = results[i];
            const EntryRole role = roles[i];
            if (role == EntryRole::modem) {
                modem_result = result;
                continue;
            }
            const bool keyed = role == EntryRole::vpn ||
                (role == EntryRole::gateway && (cellular || (network_known && router)));
            if (keyed) {
                auto& record_part = role == EntryRole::vpn ? engine.vpn_answered : engine.router_answered;
                const std::string& key = role == EntryRole::vpn ? vpn_key : gateway_key;
                bool answered_ever = false;
                {
                    auto record = co_await record_part.lock();
                    if (record->key != key) {
                        record->key = key;
                        record->answered = false;
                    }
                    record->answered = record->answered || result.latency_ms.has_value();
                    answered_ever = record->answered;
                }
                if (!answered_ever) {
                    // A router that never answered under this network cannot be measured this way.
                    readings.insert_or_assign(result.id, TargetReading{result.id, result.label, result.address,
                        std::nullopt, 0.0, 0.0, TargetStatus::degraded, true});
                    continue;
                }
            }
            if (result.icmp_answered) {
                auto& count = (*misses)[result.id];
                count = *result.icmp_answered ? 0 : saturating_increment(count);
            }
            auto& history = histories->try_emplace(result.id, state::new_target_history()).first->second;
            std::string address = result.address;
            TickSample sample;
            if (result.inconclusive) {
                // Nothing answered, but the captive check could not be asked: the tick repeats the
                // latest sample and adds nothing.
                sample = single_target_sample(history.empty() ? std::nullopt : history[history.size() - 1].latency_ms);
                if (role == EntryRole::wan) {
                    const auto [followed, undecided] = engine.wan_follower.with([](const WanFollower& follower) {
                        return std::pair(follower.followed, follower.silent_run.size());
                    });
                    sample.rules = {kInternetOutageTicks, undecided};
                    address = text_of_address(wan_addresses, followed);
                }
            } else {
                if (role == EntryRole::wan) {
                    const WanSample followed = engine.wan_follower.with([&](WanFollower& follower) {
                        return follow_wan(follower, result.wan_echoes, result.wan_fallback);
                    });
                    sample = internet_sample(history, followed, result.wan_echoes);
                    address = text_of_address(wan_addresses, followed.address);
                    if (sample.silent) {
                        engine.wan_misses.store(saturating_increment(engine.wan_misses.load()));
                    } else {
                        engine.wan_misses.store(0);
                    }
                } else {
                    sample = single_target_sample(result.latency_ms);
                }
                history.push(state::Sample{tick_ms, sample.latency_ms, sample.silent});
                engine.rtt_windows.with([&](auto& windows) {
                    push_rtt_sample(windows[result.id], sample.latency_ms, result.id == "wan");
                });
            }
            TickReading tick_result = tick_reading(history, sample, criteria,
                role == EntryRole::wan ? std::optional(engine.wan_misses.load()) : std::nullopt);
            record_incident(*incidents, result.id, result.label, sample.status_answer, tick_result.statistics.jitter_ms,
                tick_result.statistics.loss_pct, limits, tick_ms);
            TargetReading& reading = tick_result.reading;
            reading.id = result.id;
            reading.label = result.label;
            reading.ip = address;
            readings.insert_or_assign(result.id, std::move(reading));
        }
    }

    // Phase 5: the summary.
    const std::string active_now = co_await engine.active_target.copy();
    auto active = readings.find(active_now);
    if (active == readings.end()) {
        active = readings.find("wan");
    }
    if (active == readings.end()) {
        co_return std::string("no readings available");
    }
    const auto gateway = readings.find("gateway");
    if (gateway == readings.end()) {
        co_return std::string("missing gateway reading");
    }
    const auto wan = readings.find("wan");
    if (wan == readings.end()) {
        co_return std::string("missing wan reading");
    }
    VessaMetrics metrics;
    if (modem && modem_result) {
        // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
        auto finish = finish_modem_hop(engine, shared, *modem, *modem_result, gateway->second, wan->second, criteria,
            router && router->is_v4() ? std::optional(router->to_v4()) : std::nullopt, executor, tick_ms);
        metrics.modem = co_await std::move(finish);
    }
    metrics.vessa_score = compute_score(criteria, active->second.latency_ms, active->second.jitter_ms,
        active->second.packet_loss_pct);
    for (const auto& target : targets) {
        if (const auto found = readings.find(target.id); found != readings.end()) {
            metrics.targets.push_back(found->second);
        }
    }
    std::ranges::stable_sort(metrics.targets, {}, &TargetReading::label);
    metrics.timestamp_ms = now_unix_ms();
    metrics.gateway = gateway->second;
    metrics.wan = wan->second;
    metrics.active_target = active->second;
    const bool has_vpn = std::ranges::find(roles, EntryRole::vpn) != roles.end();
    if (const auto vpn = readings.find("vpn"); has_vpn && vpn != readings.end()) {
        metrics.vpn = vpn->second;
    }
    metrics.network_interface = info;
    metrics.router_kind = router_kind;
    co_await engine.readings.replace(std::move(readings));
    sink->emit_metrics(metrics);
    co_return std::nullopt;
}

asio::awaitable<void> monitor_loop(std::shared_ptr<state::EngineState> engine, std::shared_ptr<events::EventSink> sink)
{
    const std::uint16_t seed = random_u16();
    std::uint16_t tick = 0;
    std::optional<Instant> planned;
    const auto held = std::make_shared<HeldMetrics>(sink);
    for (;;) {
        while (engine->paused) {
            co_await engine->wake.wait_until(MonotonicClock::now() + std::chrono::hours(1));
            planned.reset();
        }
        const auto interval = std::chrono::milliseconds(std::max(engine->interval_ms, kShortestIntervalMs));
        // Ticks keep to a grid of whole intervals, so a late wake-up or a slow tick does not push
        // every later tick back: ten minutes hold six hundred ticks. A tick more than a whole
        // interval late, or woken early by the wake-up signal, starts a new grid instead.
        const Instant now = MonotonicClock::now();
        if (!planned || now < *planned || now >= *planned + interval) {
            planned = now;
        }
        ++tick;
        const Instant started = MonotonicClock::now();
        try {
            (void)co_await monitor_tick(engine, held, seed, tick);
        } catch (const std::exception&) {
            // A tick that broke is dropped like a tick that failed: the next one starts afresh.
        }
        // The metrics go out at the same point of every tick, its deadline: a tick whose probes all
        // answered at once would otherwise send them nearly a second before one that waited out a
        // lost echo, and the page would see gaps of 0.1 s and 1.9 s instead of a steady second.
        if (auto metrics = held->take()) {
            const Instant due = started + tick_budget(engine->interval_ms);
            if (MonotonicClock::now() < due) {
                co_await sleep_for(due - MonotonicClock::now());
            }
            sink->emit_metrics(*metrics);
        }
        *planned += interval;
        if (MonotonicClock::now() < *planned) {
            co_await engine->wake.wait_until(*planned);
        }
    }
}

void start_monitor_loop(const asio::any_io_executor& executor, std::shared_ptr<state::EngineState> engine,
    std::shared_ptr<events::EventSink> sink)
{
    // On a strand: the loop's wait races a timer against the wake-up signal (see serialized.hpp).
    spawn_detached(asio::make_strand(executor), monitor_loop(std::move(engine), std::move(sink)), "monitor loop");
}

} // namespace vessa::monitor
