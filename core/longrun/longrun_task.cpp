#include "core/longrun/longrun_task.hpp"

#include <algorithm>

#include "core/common/clock.hpp"
#include "platform/base/random.hpp"
#include "core/longrun/session_store.hpp"
#include "core/ping/probes.hpp"
#include "core/ping/tcp_probes.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"
#include "core/wanprobe/probe_addresses.hpp"

namespace vessa::longrun {

namespace {

namespace asio = boost::asio;

constexpr std::chrono::milliseconds kProbeBackstopGrace{500};

IcmpClients clients_of(const state::EngineState& state)
{
    return IcmpClients{state.icmp_v4, state.icmp_v6};
}

std::optional<double> lower(std::optional<double> a, std::optional<double> b)
{
    if (a && b) {
        return std::min(*a, *b);
    }
    return a ? a : b;
}

asio::awaitable<std::optional<double>> probe_internet(const state::EngineState& state, const ProbeRound& round,
    std::uint16_t first_echo)
{
    const auto addresses = wanprobe::wan_probe_addresses(round.network_interface.ipv6_only);
    // The echoes take the clients by reference and run later: they live in this frame.
    const IcmpClients clients = clients_of(state);
    std::vector<asio::awaitable<std::optional<double>>> echoes;
    echoes.push_back(icmp_ping(clients, addresses[0], first_echo, round.round, round.limit));
    echoes.push_back(icmp_ping(clients, addresses[1], static_cast<std::uint16_t>(first_echo + 1), round.round,
        round.limit));
    const auto answers = co_await run_all(std::move(echoes));
    co_return lower(answers[0], answers[1]);
}

// A router that drops echoes still answers a TCP connect (accepting or refusing it). The echo
// gets half the time and the connects the other half, so the fallback always has time to run.
asio::awaitable<ProbeOutcome> probe_router(const state::EngineState& state, const ProbeRound& round,
    std::uint16_t first_echo)
{
    if (round.network_interface.cellular) {
        co_return std::nullopt;
    }
    const auto gateway = parse_ip(round.network_interface.gateway_ip);
    // "0.0.0.0" stands for "no gateway"; on Linux an echo to it would be answered by this host.
    if (!gateway || gateway->is_unspecified()) {
        co_return std::nullopt;
    }
    const auto half = round.limit / 2;
    const IcmpClients clients = clients_of(state);
    const auto echo = co_await icmp_ping(clients, *gateway, first_echo, round.round, half);
    if (echo) {
        co_return ProbeOutcome(echo);
    }
    const auto connect = co_await probe_tcp(*gateway, std::min(half, kTcpConnectLimit));
    co_return ProbeOutcome(connect);
}

asio::awaitable<ProbeOutcome> probe_target(std::shared_ptr<state::EngineState> state, LongRunTarget target,
    ProbeRound round)
{
    const auto first_echo = static_cast<std::uint16_t>(round.seed + 2 * round.index);
    // Each result is awaited into a local first: GCC 12 mishandles a co_await inside the
    // expression of a co_return.
    if (const auto* address = std::get_if<IpAddress>(&target.kind)) {
        // The echo takes the clients by reference: they live in this frame.
        const IcmpClients clients = clients_of(*state);
        const auto echo = co_await icmp_ping(clients, *address, first_echo, round.round, round.limit);
        co_return ProbeOutcome(echo);
    }
    if (std::holds_alternative<InternetTarget>(target.kind)) {
        const auto best = co_await probe_internet(*state, round, first_echo);
        co_return ProbeOutcome(best);
    }
    const auto router = co_await probe_router(*state, round, first_echo);
    co_return router;
}

} // namespace

asio::awaitable<ProbeOutcome> longrun_probe(std::shared_ptr<state::EngineState> state, LongRunTarget target,
    ProbeRound round)
{
    // Every wait inside the probe is bounded by the probe time limit on its own. The limit around
    // the whole probe only catches what would outlive those: were it the same length, it would
    // expire a moment before the echo to a silent resolver does and throw away the answer the
    // other resolver gave long before.
    const auto backstop = round.limit + kProbeBackstopGrace;
    auto outcome = co_await with_time_limit(backstop, probe_target(std::move(state), std::move(target), std::move(round)));
    if (!outcome) {
        // Past the limit: a lost sample. (A router without a usable gateway gives no sample, and
        // that is decided before any waiting.)
        co_return ProbeOutcome(std::optional<double>());
    }
    co_return std::move(*outcome);
}

void flush_longrun_samples(state::EngineState& state, RunningTest& test)
{
    auto batch = test.pending.take_all();
    if (batch.empty()) {
        return;
    }
    if (!write_samples(*state.history_db, test.session_id, batch)) {
        test.pending.put_back(std::move(batch));
    }
}

asio::awaitable<void> longrun_task(std::shared_ptr<state::EngineState> state, std::vector<LongRunTarget> targets,
    std::shared_ptr<RunningTest> test, TaskSettings settings)
{
    const auto interval = std::chrono::milliseconds(settings.interval_ms);
    const Instant started = MonotonicClock::now();
    const std::optional<Instant> deadline = settings.duration_s > 0
        ? std::optional<Instant>(started + std::chrono::seconds(settings.duration_s))
        : std::nullopt;
    const auto limit = probe_time_limit(settings.interval_ms);
    const std::uint16_t seed = random_u16();
    std::uint16_t round_counter = 0;
    Instant last_write = started;
    Instant due = started;

    try {
        for (;;) {
            const bool stopped = co_await test->stop.wait_until(due);
            if (stopped) {
                break;
            }
            const Instant fired = MonotonicClock::now();
            if (deadline && fired >= *deadline) {
                break;
            }
            // A late tick fires at once and the next is due a whole interval after it: no burst
            // of catch-up rounds, none skipped.
            due = std::max(due, fired) + interval;

            ++round_counter;
            const auto ts = static_cast<std::int64_t>(now_unix_ms());
            const auto network_interface = co_await state->network_interface.copy();
            std::vector<asio::awaitable<ProbeOutcome>> probes;
            for (std::size_t i = 0; i < targets.size(); ++i) {
                probes.push_back(longrun_probe(state, targets[i], ProbeRound{i, seed, round_counter, limit, network_interface}));
            }
            const auto outcomes = co_await run_all(std::move(probes));
            std::vector<LongRunSample> samples;
            for (std::size_t i = 0; i < targets.size(); ++i) {
                if (outcomes[i]) {
                    samples.push_back(LongRunSample{targets[i].key, ts, *outcomes[i]});
                }
            }
            test->pending.append(std::move(samples));

            if (settings.interval_ms >= 10'000 || MonotonicClock::now() - last_write >= kFlushEvery) {
                flush_longrun_samples(*state, *test);
                last_write = MonotonicClock::now();
            }
        }
    } catch (...) {
        log_task_failure("long-run test", std::current_exception());
    }
    flush_longrun_samples(*state, *test);
    (void)end_session(*state->history_db, test->session_id, static_cast<std::int64_t>(now_unix_ms()));
    test->finished.store(true);
    test->done.set();
}

} // namespace vessa::longrun
