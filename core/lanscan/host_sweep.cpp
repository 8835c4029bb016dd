#include "core/lanscan/host_sweep.hpp"

#include <mutex>

#include "platform/base/random.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/ping/icmp_client.hpp"
#include "platform/net/neighbour_table.hpp"

namespace vessa::lanscan {
namespace {

namespace asio = boost::asio;

// One echo worker: takes the next address until none is left or the scan is over.
asio::awaitable<void> echo_worker(std::shared_ptr<ScanContext> scan, std::shared_ptr<IcmpClient> echo,
    std::shared_ptr<std::vector<Ipv4Address>> targets, std::shared_ptr<std::atomic<std::size_t>> next,
    std::uint16_t identifier)
{
    static const std::array<std::byte, kEchoPayloadBytes> payload{};
    for (;;) {
        const std::size_t index = next->fetch_add(1);
        if (index >= targets->size() || scan_over(*scan)) {
            co_return;
        }
        const Ipv4Address address = (*targets)[index];
        double round_trip = 0;
        {
            const auto permit = co_await take_scan_permit(scan->pacer);
            const auto reply = co_await echo->ping(IpAddress(address), identifier, static_cast<std::uint16_t>(index + 1),
                payload, kEchoLimit);
            if (!reply) {
                continue;
            }
            round_trip = reply->round_trip_ms;
        }
        if (!in_scan_subnet(*scan, address)) {
            continue;
        }
        report_host(*scan, address, [round_trip](HostRecord& record) {
            if (!record.icmp_ms || round_trip < *record.icmp_ms) {
                record.icmp_ms = round_trip;
            }
        });
    }
}

struct RoundState {
    std::vector<ProbeItem> items;
    std::atomic<std::size_t> next{0};
    std::mutex progress_mutex;
    std::chrono::steady_clock::time_point last_progress;
};

asio::awaitable<void> probe_worker(std::shared_ptr<ScanContext> scan, std::shared_ptr<RoundState> round,
    std::shared_ptr<ProbeProgress> progress)
{
    for (;;) {
        const std::size_t index = round->next.fetch_add(1);
        if (index >= round->items.size() || scan_over(*scan)) {
            co_return;
        }
        const ProbeItem item = round->items[index];
        const auto limit = host_has_evidence(*scan, item.address) ? kConnectLimitKnown : kConnectLimitSilent;
        {
            const auto permit = co_await take_scan_permit(scan->pacer);
            const asio::ip::tcp::endpoint endpoint(item.address, item.port);
            auto outcome = co_await net::connect_tcp(endpoint, limit);
            if (outcome.socket) {
                boost::system::error_code ignored;
                outcome.socket->close(ignored);
            }
            const bool answered =
                outcome.state == net::ConnectState::connected || outcome.state == net::ConnectState::refused;
            if (answered && in_scan_subnet(*scan, item.address)) {
                const bool open = outcome.state == net::ConnectState::connected;
                const double elapsed = outcome.elapsed_ms;
                report_host(*scan, item.address, [open, elapsed, port = item.port](HostRecord& record) {
                    if (open) {
                        record.open_ports.insert(port);
                    }
                    if (!record.tcp_ms || elapsed < *record.tcp_ms) {
                        record.tcp_ms = elapsed;
                    }
                });
            } else if (outcome.state == net::ConnectState::failed && is_local_send_error(outcome.error)
                && pacer_backoff(*scan->pacer)) {
                scan->pacer->give_up = true;
            }
        }
        const std::uint32_t done = progress->done.fetch_add(1) + 1;
        const std::lock_guard lock(round->progress_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (now - round->last_progress > kProgressSpacing) {
            round->last_progress = now;
            json::Json message = json::Json::object();
            message["event"] = "progress";
            message["done"] = done;
            message["total"] = progress->total.load();
            write_lan_event(*scan, message);
        }
    }
}

std::set<Ipv4Address> addresses_with_evidence(const ScanContext& scan, bool without_own)
{
    std::set<Ipv4Address> alive;
    scan.records.with([&](const std::map<Ipv4Address, HostRecord>& records) {
        for (const auto& [address, record] : records) {
            if (record.has_evidence() && !(without_own && address == scan.facts.own_ip)) {
                alive.insert(address);
            }
        }
    });
    return alive;
}

// Hosts that answered ARP for the sweep's echoes count as present, whatever else they ignore; only
// answers given since the scan began count. Each address is reported from the table once (`seen`),
// however often the table is read.
asio::awaitable<void> note_neighbours(std::shared_ptr<ScanContext> scan, NeighbourReader neighbours,
    std::shared_ptr<std::set<Ipv4Address>> seen)
{
    if (!neighbours || scan_over(*scan)) {
        co_return;
    }
    const Ipv4Address own = scan->facts.own_ip;
    auto job = [neighbours, own, start = scan->start] {
        return neighbours(own, std::chrono::steady_clock::now() - start);
    };
    const auto found = co_await run_blocking(std::move(job));
    for (const auto& address : found) {
        if (address == own || !in_scan_subnet(*scan, address) || !seen->insert(address).second) {
            continue;
        }
        report_host(*scan, address, [](HostRecord& record) { record.neighbour_seen = true; });
    }
}

// Clears the sweeping flag when the echoes and the grace wait are over, however they end.
struct SweepEndsWatch {
    std::atomic<bool>& sweeping;
    ~SweepEndsWatch() { sweeping = false; }
};

// The echoes to every other address, then the wait for late answers.
asio::awaitable<void> echoes_and_grace(std::shared_ptr<ScanContext> scan, std::shared_ptr<IcmpClient> echo,
    std::vector<Ipv4Address> others, std::shared_ptr<std::atomic<bool>> sweeping)
{
    const SweepEndsWatch ends{*sweeping};
    if (echo) {
        auto targets = std::make_shared<std::vector<Ipv4Address>>(std::move(others));
        auto next = std::make_shared<std::atomic<std::size_t>>(0);
        const auto identifier = random_u16();
        std::vector<asio::awaitable<void>> workers;
        const std::size_t count = std::min<std::size_t>(scan->pacer->permit_count, targets->size());
        for (std::size_t i = 0; i < count; ++i) {
            workers.push_back(echo_worker(scan, echo, targets, next, identifier));
        }
        co_await run_all(std::move(workers));
    }
    const auto grace_end = std::chrono::steady_clock::now() + kGraceWait;
    while (!scan_over(*scan)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= grace_end) {
            break;
        }
        co_await sleep_for(std::min<std::chrono::steady_clock::duration>(kGraceSlice, grace_end - now));
    }
}

// The sweep's own ARP fills the table within moments of each echo, so hosts that answer nothing
// else are reported while the echoes still run rather than after the grace wait.
asio::awaitable<void> watch_neighbours(std::shared_ptr<ScanContext> scan, NeighbourReader neighbours,
    std::shared_ptr<std::set<Ipv4Address>> seen, std::shared_ptr<std::atomic<bool>> sweeping)
{
    if (!neighbours) {
        co_return;
    }
    auto next_read = std::chrono::steady_clock::now() + kNeighbourPoll;
    while (*sweeping && !scan_over(*scan)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_read) {
            co_await note_neighbours(scan, neighbours, seen);
            next_read = std::chrono::steady_clock::now() + kNeighbourPoll;
            continue;
        }
        co_await sleep_for(std::min<std::chrono::steady_clock::duration>(kNeighbourWatchSlice, next_read - now));
    }
}

} // namespace

std::vector<Ipv4Address> read_kernel_neighbours(const Ipv4Address& own,
    std::chrono::steady_clock::duration confirmed_within)
{
    auto found = platform::resolved_neighbours(own, confirmed_within);
    return found ? std::move(*found) : std::vector<Ipv4Address>{};
}

std::vector<ProbeItem> tcp_probe_list(const std::vector<Ipv4Address>& hosts, const std::set<Ipv4Address>& alive,
    const std::set<Ipv4Address>& skip, ProbeRound round)
{
    std::vector<ProbeItem> items;
    for (const auto& host : hosts) {
        if (skip.contains(host)) {
            continue;
        }
        if (alive.contains(host)) {
            for (const std::uint16_t port : kProbePorts) {
                const bool liveness = std::ranges::find(kLivenessPorts, port) != kLivenessPorts.end();
                if (round == ProbeRound::second && liveness) {
                    continue;
                }
                items.push_back({host, port});
            }
        } else if (round == ProbeRound::first) {
            for (const std::uint16_t port : kLivenessPorts) {
                items.push_back({host, port});
            }
        }
    }
    return items;
}

asio::awaitable<void> tcp_probe_round(std::shared_ptr<ScanContext> scan, std::vector<ProbeItem> items,
    std::shared_ptr<ProbeProgress> progress)
{
    auto round = std::make_shared<RoundState>();
    round->items = std::move(items);
    round->last_progress = std::chrono::steady_clock::now();
    progress->total.fetch_add(static_cast<std::uint32_t>(round->items.size()));
    std::vector<asio::awaitable<void>> workers;
    const std::size_t count = std::min<std::size_t>(scan->pacer->permit_count, round->items.size());
    for (std::size_t i = 0; i < count; ++i) {
        workers.push_back(probe_worker(scan, round, progress));
    }
    co_await run_all(std::move(workers));
}

asio::awaitable<void> host_sweep(std::shared_ptr<ScanContext> scan, std::shared_ptr<IcmpClient> echo,
    NeighbourReader neighbours)
{
    std::vector<Ipv4Address> others;
    for (const auto& address : scan->hosts) {
        if (address != scan->facts.own_ip) {
            others.push_back(address);
        }
    }
    auto seen = std::make_shared<std::set<Ipv4Address>>();
    auto sweeping = std::make_shared<std::atomic<bool>>(true);
    {
        std::vector<asio::awaitable<void>> parts;
        parts.push_back(echoes_and_grace(scan, echo, others, sweeping));
        parts.push_back(watch_neighbours(scan, neighbours, seen, sweeping));
        co_await run_all(std::move(parts));
    }
    co_await note_neighbours(scan, neighbours, seen);
    if (scan_over(*scan)) {
        co_return;
    }

    auto progress = std::make_shared<ProbeProgress>();
    const auto alive_before = addresses_with_evidence(*scan, false);
    auto first_round = tcp_probe_list(others, alive_before, {}, ProbeRound::first);
    co_await tcp_probe_round(scan, std::move(first_round), progress);
    co_await note_neighbours(scan, neighbours, seen);
    if (scan_over(*scan)) {
        co_return;
    }
    const auto alive_after = addresses_with_evidence(*scan, true);
    std::vector<Ipv4Address> newcomers;
    for (const auto& address : alive_after) {
        if (!alive_before.contains(address)) {
            newcomers.push_back(address);
        }
    }
    auto second_round = tcp_probe_list(newcomers, alive_after, {}, ProbeRound::second);
    co_await tcp_probe_round(scan, std::move(second_round), progress);
}

} // namespace vessa::lanscan
