#include "core/localhop/first_hop_walk.hpp"

#include <algorithm>
#include <exception>

#include "core/common/clock.hpp"
#include "core/localhop/classify_hop.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"

namespace vessa::localhop {
boost::asio::awaitable<std::optional<TtlAnswer>> spawn_ttl_echo(Ipv4Address destination, std::uint8_t ttl)
{
    const PingOptions options{.size = kWalkEchoPayload,
                              .ttl = ttl,
                              .dont_fragment = false,
                              .timeout_ms = static_cast<std::uint32_t>(kWalkEchoTimeout.count())};
    auto job = [destination, options]() -> std::optional<TtlAnswer> {
        const auto start = MonotonicClock::now();
        auto outcome = icmp_send_echo(IpAddress(destination), options);
        const auto elapsed = std::chrono::duration<double, std::milli>(MonotonicClock::now() - start).count();
        if (!outcome) {
            return std::nullopt;
        }
        return TtlAnswer{std::move(*outcome), elapsed};
    };
    // The echo bounds itself by its time-out, so the wait needs no limit of its own.
    try {
        auto answer = co_await run_blocking(std::move(job));
        co_return answer;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

std::optional<WalkHop> hop_of_round(const std::vector<std::optional<TtlAnswer>>& answers, std::uint8_t ttl)
{
    struct Seen {
        Ipv4Address address;
        int count = 0;
        double rtt_ms = 0;
    };
    std::vector<Seen> seen; // in order of first occurrence
    for (const auto& answer : answers) {
        if (!answer || answer->outcome.error != EchoError::ttl_expired || !answer->outcome.from) {
            continue;
        }
        const auto parsed = parse_ip(*answer->outcome.from);
        if (!parsed || !parsed->is_v4()) {
            continue;
        }
        const auto address = parsed->to_v4();
        auto found = std::ranges::find(seen, address, &Seen::address);
        if (found == seen.end()) {
            seen.push_back({address, 1, answer->elapsed_ms});
        } else {
            ++found->count;
            found->rtt_ms = std::min(found->rtt_ms, answer->elapsed_ms);
        }
    }
    if (seen.empty()) {
        return std::nullopt;
    }
    // max_element keeps the first of equal counts.
    const auto best = std::ranges::max_element(seen, {}, &Seen::count);
    return WalkHop{best->address, ttl, best->rtt_ms};
}

boost::asio::awaitable<WalkResult> walk_first_hops(Ipv4Address router)
{
    WalkResult walk;
    for (std::uint8_t ttl = 1; ttl <= kWalkMaxTtl; ++ttl) {
        std::vector<boost::asio::awaitable<std::optional<TtlAnswer>>> echoes;
        for (const auto& reference : kWalkReferences) {
            echoes.push_back(spawn_ttl_echo(reference, ttl));
        }
        const auto answers = co_await run_all(std::move(echoes));
        const bool reference_reached = std::ranges::any_of(
            answers, [](const auto& answer) { return answer && !answer->outcome.error && answer->outcome.rtt_ms; });
        if (const auto hop = hop_of_round(answers, ttl)) {
            if (hop->address != router) {
                walk.hops.push_back(*hop);
            }
            if (is_public(hop->address)) {
                walk.reached_public = true;
                break;
            }
        }
        if (reference_reached) {
            walk.reached_public = true;
            break;
        }
    }
    co_return walk;
}

} // namespace vessa::localhop
