// The path and speed checks, and the frame that runs all ten checks in order.
#include <algorithm>
#include <atomic>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/asndb/asn_database.hpp"
#include "core/common/address_text.hpp"
#include "platform/base/random.hpp"
#include "core/diagnosis/connection_checks.hpp"
#include "core/diagnosis/sampling.hpp"
#include "core/ping/http_ping.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/cancel_flag.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/speedtest/speed_test.hpp"
#include "core/state/engine_state.hpp"
#include "core/toolruns/traceroute.hpp"
#include "core/diagnosis/platform_snapshot_reader.hpp"

namespace vessa::diagnosis {

namespace path_check_detail {

bool is_local_ipv4(const Ipv4Address& address)
{
    const auto b = address.to_bytes();
    return b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) || b[0] == 127
        || (b[0] == 169 && b[1] == 254);
}

bool is_cgnat(const Ipv4Address& address)
{
    const auto b = address.to_bytes();
    return b[0] == 100 && b[1] >= 64 && b[1] <= 127;
}

std::size_t hops_with_address(const std::vector<TracerouteHop>& hops)
{
    return static_cast<std::size_t>(std::ranges::count_if(hops, [](const TracerouteHop& h) { return h.ip.has_value(); }));
}

bool reached(const std::vector<TracerouteHop>& hops)
{
    return std::ranges::any_of(hops, &TracerouteHop::reached);
}

// Silent hops from the start after which a trace on a path already found dead gives up: more than
// a home network's routers (the router, perhaps a modem or a second router behind it).
constexpr std::uint8_t kSilentHopsOnADeadPath = 4;

} // namespace path_check_detail

std::vector<PathHop> segment_path(const std::vector<PathHop>& hops, bool vpn_on, bool mobile,
    const std::optional<std::uint32_t>& own_asn, const std::function<std::optional<std::uint32_t>(const IpAddress&)>& asn_of)
{
    using namespace path_check_detail;
    std::vector<PathHop> out = hops;
    bool left_home = false;
    PathSegment last = PathSegment::home;
    for (auto& hop : out) {
        const auto address = hop.ip ? parse_ip(*hop.ip) : std::nullopt;
        if (!address || !address->is_v4()) {
            hop.segment = PathSegment::unknown;
            continue;
        }
        const bool local = is_local_ipv4(address->to_v4());
        const bool cgnat = is_cgnat(address->to_v4());
        const auto same_network = [&] {
            const auto network = asn_of(*address);
            return network && own_asn && *network == *own_asn;
        };
        PathSegment segment = PathSegment::unknown;
        if (!vpn_on) {
            if (local && !left_home) {
                segment = PathSegment::home;
            } else if (local) {
                segment = last == PathSegment::provider ? PathSegment::provider : PathSegment::beyond;
            } else if (cgnat || (own_asn && same_network()) || !left_home) {
                segment = PathSegment::provider;
                left_home = true;
            } else {
                segment = PathSegment::beyond;
            }
        } else if (!left_home && (local || cgnat)) {
            segment = PathSegment::vpn;
        } else if (!own_asn) {
            segment = PathSegment::beyond;
            left_home = true;
        } else if (same_network()) {
            segment = last == PathSegment::beyond ? PathSegment::beyond : PathSegment::vpn;
            left_home = true;
        } else {
            segment = PathSegment::beyond;
            left_home = true;
        }
        hop.segment = segment;
        last = segment;
    }
    if (mobile) {
        for (auto& hop : out) {
            if (hop.segment == PathSegment::home) {
                hop.segment = PathSegment::provider;
            }
        }
    }
    return out;
}

namespace path_check_detail {

boost::asio::awaitable<void> deadline(CancelFlag flag, std::shared_ptr<std::atomic<bool>> stopped)
{
    // Polled in short steps so that stopping it does not keep the diagnosis waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stopped->load() && std::chrono::steady_clock::now() < until) {
        co_await sleep_for(std::chrono::milliseconds(100));
    }
    if (!stopped->load()) {
        flag.cancel();
    }
}

} // namespace path_check_detail

boost::asio::awaitable<void> path_check(Measurement& m, ConnectionRun& run)
{
    using namespace path_check_detail;
    start_check(run.progress, CheckId::path);
    CancelFlag cancel;
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    boost::asio::co_spawn(co_await boost::asio::this_coro::executor, deadline(cancel, stopped), boost::asio::detached);
    // Nothing answered beyond this machine: neither the router's echoes nor anything on the
    // internet. The first hops are the home network's, which stayed silent; a trace whose first
    // hops stay silent too gives up, instead of waiting out hop after hop up to the deadline, and
    // is not tried again towards the second address, whose first hops are the same.
    const bool path_dead = !run.has_internet && !(m.router && m.router->received > 0);
    const std::uint8_t give_up_after = path_dead ? kSilentHopsOnADeadPath : 0;
    auto first_run = run_traceroute(run.a1, cancel, give_up_after);
    auto kept = co_await std::move(first_run);
    const bool gave_up = give_up_after > 0 && kept && hops_with_address(*kept) == 0;
    if (kept && !reached(*kept) && !cancel.is_cancelled() && !gave_up) {
        auto second_run = run_traceroute(run.a2, cancel);
        auto second = co_await std::move(second_run);
        if (second
            && ((reached(*second) && !reached(*kept))
                || (reached(*second) == reached(*kept) && hops_with_address(*second) > hops_with_address(*kept)))) {
            kept = std::move(second);
        }
    }
    stopped->store(true);
    if (!kept) {
        const bool unsupported = kept.error().code() == ErrorCode::not_supported;
        finish_check(m, run.progress,
            unsupported ? CheckOutcome{CheckId::path, CheckStatus::unavailable, CheckReason::platform}
                        : CheckOutcome{CheckId::path, CheckStatus::failed, std::nullopt});
        co_return;
    }
    m.path_reached = reached(*kept);
    std::optional<std::uint32_t> own_asn;
    if (m.public_info) {
        if (const auto network = asn_for_address(parse_ip(m.public_info->ip))) {
            own_asn = network->asn;
        }
    }
    std::vector<PathHop> hops;
    for (const auto& hop : *kept) {
        hops.push_back(PathHop{hop.ttl, hop.ip, hop.rtt_ms, hop.reached, PathSegment::unknown});
    }
    const bool vpn_on = m.platform.vpn_active.value_or(false) || m.link == LinkKind::vpn;
    m.path = segment_path(hops, vpn_on, is_mobile_link(m), own_asn, [](const IpAddress& address) -> std::optional<std::uint32_t> {
        const auto network = asn_lookup(address);
        return network ? std::optional(network->asn) : std::nullopt;
    });
    const bool any_address = std::ranges::any_of(m.path, [](const PathHop& h) { return h.ip.has_value(); });
    finish_check(m, run.progress,
        any_address ? CheckOutcome{CheckId::path, CheckStatus::done, std::nullopt}
                    : CheckOutcome{CheckId::path, CheckStatus::unavailable, CheckReason::no_ping});
}

namespace path_check_detail {

enum class LoadMode { http, tcp, echo };

boost::asio::awaitable<void> load_pings(PingStats* out, std::shared_ptr<std::atomic<bool>> stop, LoadMode mode,
    IcmpClients clients, IpAddress address)
{
    std::vector<std::optional<double>> samples;
    const std::uint16_t identifier = static_cast<std::uint16_t>(random_u64());
    bool via_tcp = mode != LoadMode::echo;
    HttpPingTarget http(address);
    for (std::uint16_t sequence = 1; !stop->load(); ++sequence) {
        if (sequence > 1) {
            co_await sleep_for(std::chrono::milliseconds(150));
            if (stop->load()) {
                break;
            }
        }
        if (mode == LoadMode::http) {
            samples.push_back(co_await http_ping(http));
        } else if (mode == LoadMode::tcp) {
            auto probe = tcp_connect_probe(address, 443, std::chrono::milliseconds(1500));
            const auto connect = co_await std::move(probe);
            const bool answered = connect.outcome == ConnectOutcome::connected || connect.outcome == ConnectOutcome::refused;
            samples.push_back(answered ? std::optional(static_cast<double>(connect.ms)) : std::nullopt);
        } else {
            auto probe = ping_sample(clients, identifier, sequence, address);
            const auto sample = co_await std::move(probe);
            samples.push_back(sample.answered ? std::optional(sample.ms) : std::nullopt);
            via_tcp = sample.via_tcp;
        }
    }
    *out = summarize_samples(address_text(address), via_tcp, samples);
}

boost::asio::awaitable<void> speed_test(Result<speedtest::SpeedTestResult>* out, std::shared_ptr<std::atomic<bool>> stop,
    std::uint64_t bytes)
{
    try {
        auto test = speedtest::measure_speed(bytes);
        *out = co_await std::move(test);
    } catch (const std::exception&) {
        *out = std::unexpected(VessaError::internal("the speed test did not run"));
    }
    stop->store(true);
}

} // namespace path_check_detail

boost::asio::awaitable<void> speed_check(Measurement& m, ConnectionRun& run)
{
    using namespace path_check_detail;
    start_check(run.progress, CheckId::speed);
    if (!run.has_internet) {
        finish_check(m, run.progress, {CheckId::speed, CheckStatus::unavailable, CheckReason::no_internet});
        co_return;
    }
    std::uint64_t bytes = 0;
    {
        auto settings = co_await run.state->settings.lock();
        bytes = settings->speed_test_bytes;
    }
    const std::optional<double> idle = m.internet ? m.internet->avg_ms : std::nullopt;
    const LoadMode mode = m.tcp_answered_locally ? LoadMode::http : m.ping_filtered ? LoadMode::tcp : LoadMode::echo;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    Result<speedtest::SpeedTestResult> test = std::unexpected(VessaError::internal("the speed test did not run"));
    PingStats loaded;
    std::vector<boost::asio::awaitable<void>> parts;
    parts.push_back(speed_test(&test, stop, bytes));
    parts.push_back(load_pings(&loaded, stop, mode, IcmpClients{run.state->icmp_v4, run.state->icmp_v6}, run.a1));
    co_await run_all(std::move(parts));
    if (!test) {
        m.speed_error = test.error();
        finish_check(m, run.progress, {CheckId::speed, CheckStatus::failed, std::nullopt});
        co_return;
    }
    m.speed = SpeedMeasure{.idle_ms = idle,
        .loaded = loaded.received > 0 ? std::optional(loaded) : std::nullopt,
        .download_mbps = test->download_mbps,
        .upload_mbps = test->upload_mbps};
    finish_check(m, run.progress, {CheckId::speed, CheckStatus::done, std::nullopt});
}

boost::asio::awaitable<Measurement> measure_connection(std::optional<PlatformSnapshot> snapshot,
    std::shared_ptr<state::EngineState> state, std::string target_id, DiagnosisProgress progress, bool run_speed,
    DiagnosisEndpoints endpoints)
{
    ConnectionRun run{.state = std::move(state), .target_id = std::move(target_id), .progress = std::move(progress),
        .endpoints = std::move(endpoints), .refresh_interface = !snapshot.has_value()};
    Measurement m;
    if (snapshot) {
        m.platform = std::move(*snapshot);
    } else {
        auto job = [] { return platform_snapshot(); };
        try {
            m.platform = co_await run_blocking(std::move(job));
        } catch (const std::exception&) {
            m.platform = PlatformSnapshot{};
        }
    }
    m.ping_mode = "icmp";

    const bool connected = co_await link_check(m, run);
    if (!connected) {
        const bool mobile = is_mobile_link(m);
        for (std::size_t i = 1; i < kCheckCount; ++i) {
            const auto id = static_cast<CheckId>(i);
            start_check(run.progress, id);
            const CheckReason reason = id == CheckId::router ? (mobile ? CheckReason::carrier : CheckReason::no_router)
                                                             : CheckReason::no_internet;
            finish_check(m, run.progress, {id, CheckStatus::unavailable, reason});
        }
        co_return m;
    }
    co_await router_check(m, run);
    co_await internet_check(m, run);
    co_await login_check(m, run);
    co_await dns_check(m, run);
    co_await ipv6_check(m, run);
    co_await mtu_check(m, run);
    co_await path_check(m, run);
    co_await reach_check(m, run);
    if (run_speed) {
        co_await speed_check(m, run);
    }
    co_return m;
}

} // namespace vessa::diagnosis
