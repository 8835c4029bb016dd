#include "core/monitor/wan_follower.hpp"

namespace vessa::monitor {
namespace {

std::size_t answers_in_window(const WanFollower& follower, std::size_t address)
{
    return follower.answered[address].count();
}

// The address to move to when the followed one went silent: the one that answered most of the
// silent ticks, then most of the recent ticks, then the first in the order A, B, C.
std::size_t successor(const WanFollower& follower)
{
    std::size_t best = follower.followed;
    std::size_t best_run = 0;
    std::size_t best_window = 0;
    for (std::size_t address = 0; address < kWanAddresses; ++address) {
        if (address == follower.followed) {
            continue;
        }
        std::size_t run = 0;
        for (const auto& tick : follower.silent_run) {
            run += tick[address].has_value() ? 1 : 0;
        }
        const std::size_t window = answers_in_window(follower, address);
        if (best == follower.followed || run > best_run || (run == best_run && window > best_window)) {
            best = address;
            best_run = run;
            best_window = window;
        }
    }
    return best;
}

} // namespace

WanSample follow_wan(WanFollower& follower, const std::array<std::optional<double>, kWanAddresses>& echoes,
    std::optional<double> fallback_ms)
{
    bool any_echo = false;
    for (std::size_t address = 0; address < kWanAddresses; ++address) {
        follower.answered[address] <<= 1;
        if (echoes[address]) {
            follower.answered[address].set(0);
            any_echo = true;
        }
    }

    WanSample sample;
    if (echoes[follower.followed]) {
        sample.latency_ms = echoes[follower.followed];
        follower.silent_run.clear();
    } else if (!any_echo) {
        // Nothing echoed: the line lost this tick (or blocks echoes, when the fallback answered).
        sample.latency_ms = fallback_ms;
        sample.silent = !fallback_ms;
        follower.silent_run.clear();
    } else {
        follower.silent_run.push_back(echoes);
        if (follower.silent_run.size() >= kSilentTicks) {
            const std::size_t next = successor(follower);
            for (std::size_t tick = 0; tick + 1 < follower.silent_run.size(); ++tick) {
                sample.amended.push_back(follower.silent_run[tick][next]);
            }
            sample.latency_ms = echoes[next];
            follower.followed = next;
            follower.silent_run.clear();
        }
    }

    if (follower.silent_run.empty()) {
        std::size_t best = follower.followed;
        for (std::size_t address = 0; address < kWanAddresses; ++address) {
            if (answers_in_window(follower, address) > answers_in_window(follower, best)) {
                best = address;
            }
        }
        if (answers_in_window(follower, best) >= answers_in_window(follower, follower.followed) + kRateLead) {
            follower.followed = best;
        }
    }
    sample.address = follower.followed;
    sample.undecided = follower.silent_run.size();
    return sample;
}

} // namespace vessa::monitor
