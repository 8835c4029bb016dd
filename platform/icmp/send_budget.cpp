#include "platform/icmp/send_budget.hpp"

#include <algorithm>

namespace vessa::platform::broker {
namespace {

constexpr std::uint64_t parts_per_token = 1'000'000;

} // namespace

TokenBucket::TokenBucket(std::uint64_t per_second, std::uint64_t burst)
    : per_second_(std::max<std::uint64_t>(per_second, 1))
    , capacity_(burst * parts_per_token)
    , level_(capacity_)
{
}

void TokenBucket::refill(std::int64_t now_us)
{
    if (last_us_ && now_us > *last_us_) {
        // Past the time that fills an empty bucket the product could overflow, and adds nothing.
        const auto elapsed = std::min(static_cast<std::uint64_t>(now_us - *last_us_), capacity_ / per_second_ + 1);
        level_ = std::min(capacity_, level_ + elapsed * per_second_);
    }
    if (!last_us_ || now_us > *last_us_) {
        last_us_ = now_us;
    }
}

bool TokenBucket::holds(std::uint64_t tokens) const
{
    return tokens <= level_ / parts_per_token;
}

void TokenBucket::take(std::uint64_t tokens)
{
    level_ -= std::min(level_, tokens * parts_per_token);
}

SendBudget::SendBudget(const SendLimits& limits)
    : requests_(limits.requests_per_second, limits.request_burst)
    , bytes_(limits.bytes_per_second, limits.byte_burst)
{
}

bool SendBudget::pay(std::size_t bytes, std::int64_t now_us)
{
    requests_.refill(now_us);
    bytes_.refill(now_us);
    if (!requests_.holds(1) || !bytes_.holds(bytes)) {
        return false;
    }
    requests_.take(1);
    bytes_.take(bytes);
    return true;
}

} // namespace vessa::platform::broker
