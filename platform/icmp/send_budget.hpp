// The ICMP helper's send budget. The helper sends with a capability on behalf of whoever started
// it, and every request may ask for a wait of a millisecond, so its table of waiting requests
// never holds a sender back: without a budget any local user could have it send as fast as it
// reads records. The budget holds it to what the program itself needs at its busiest (a LAN
// sweep at its pacer's rate beside the monitor, a path trace and a burst of game-server echoes),
// twice over: so many echo requests a second, and so many bytes of them, each a token bucket
// that starts full. A request that either bucket cannot pay for is refused, and pays nothing.
//
// No system calls and no allocation: the helper's loop feeds it the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/icmp/broker_echoes.hpp"

namespace vessa::platform::broker {

// Tokens flow in at `per_second` up to `burst`; the bucket starts full.
class TokenBucket {
public:
    TokenBucket(std::uint64_t per_second, std::uint64_t burst);

    // Adds what flowed in since the last call; a clock that went back adds nothing.
    // `now_us`: a monotonic clock in microseconds.
    void refill(std::int64_t now_us);
    bool holds(std::uint64_t tokens) const;
    // Takes tokens the bucket holds.
    void take(std::uint64_t tokens);

private:
    // In millionths of a token, so that a microsecond's inflow is a whole number.
    std::uint64_t per_second_;
    std::uint64_t capacity_;
    std::uint64_t level_;
    std::optional<std::int64_t> last_us_;
};

struct SendLimits {
    std::uint64_t requests_per_second = 0;
    std::uint64_t request_burst = 0;
    // Bytes of ICMP messages (header and payload) handed to the kernel.
    std::uint64_t bytes_per_second = 0;
    std::uint64_t byte_burst = 0;
};

// The program's heaviest echoes through the helper: the LAN sweep's pacer allows 500 a second
// (16-byte payloads); the monitor, a path trace or an MTU search add a few a second; the game
// servers' echoes (up to 64) leave at once. The most bytes: manual pings of 65,507 bytes, each
// run at most ten a second (655 kB/s).
inline constexpr SendLimits helper_send_limits{
    .requests_per_second = 1'000,
    .request_burst = 250,
    .bytes_per_second = 2 << 20,
    .byte_burst = 1 << 20,
};
static_assert(helper_send_limits.byte_burst >= largest_echo_message, "the largest echo must fit the budget");

class SendBudget {
public:
    explicit SendBudget(const SendLimits& limits = helper_send_limits);

    // Whether an echo message of `bytes` may be sent at `now_us` (a monotonic clock in
    // microseconds); when it may, it is paid for from both buckets.
    bool pay(std::size_t bytes, std::int64_t now_us);

private:
    TokenBucket requests_;
    TokenBucket bytes_;
};

} // namespace vessa::platform::broker
