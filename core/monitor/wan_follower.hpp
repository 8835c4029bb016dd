// Which of the three internet addresses the internet reading follows.
//
// Each tick echoes three public addresses. Keeping the best of the three would count a tick as
// lost only when all three echoes are lost, which hides nearly all the loss of the user's own line
// (10 % round-trip loss reads as 0.1 %) and reads the fastest address's latency as the line's. So
// the reading follows one address, whose answers are a fair sample of the line, and moves to
// another only when the followed one itself goes quiet while the others answer:
// - at once when it has missed `kSilentTicks` ticks in a row while another address answered each
//   of them. Those ticks are then known to be the address's fault, not the line's: their samples
//   are taken from the new address's answers. Until then they are undecided, and readings leave
//   them out, so a dead address never shows as loss;
// - or when another address has answered `kRateLead` more of the last `kRateTicks` ticks (an
//   address that drops a share of its echoes, such as one that rate-limits them). Past samples
//   stay as they were.
// A tick whose three echoes all went unanswered is lost whatever the address: that is the line.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vessa::monitor {

inline constexpr std::size_t kWanAddresses = 3;
inline constexpr std::size_t kSilentTicks = 5;
inline constexpr std::size_t kRateTicks = 30;
inline constexpr std::size_t kRateLead = 8;

struct WanFollower {
    std::size_t followed = 0;  // index into A, B, C
    // The last kRateTicks ticks of each address, newest in bit 0: set when it answered.
    std::array<std::bitset<kRateTicks>, kWanAddresses> answered{};
    // The ticks, newest last, since the followed address last answered while another did: each
    // address's answer in those ticks. Its length is the number of undecided samples.
    std::vector<std::array<std::optional<double>, kWanAddresses>> silent_run;
};

// What one tick gives the internet's history.
struct WanSample {
    // The followed address's answer; when no echo answered at all, the captive check's or the
    // TCP pair's (the line works, echoes are blocked); none otherwise.
    std::optional<double> latency_ms;
    std::size_t address = 0;  // the address the reading follows after this tick
    // Nothing at all answered: no echo, no captive check, no TCP connect.
    bool silent = false;
    // The latest samples before this one that are not decided yet (the followed address missed
    // them while another answered); readings leave them out. This sample is one of them when
    // it is undecided itself.
    std::size_t undecided = 0;
    // Set when the follower moved because the followed address went silent: new latencies for
    // the history's latest samples before this one, oldest first (the new address's answers).
    std::vector<std::optional<double>> amended;
};

// One tick: each address's echo (finite answers only) and the best of the captive check and the
// TCP pair. Updates the follower and tells what the tick's sample is.
WanSample follow_wan(WanFollower& follower, const std::array<std::optional<double>, kWanAddresses>& echoes,
    std::optional<double> fallback_ms);

} // namespace vessa::monitor
