#include "core/common/clock.hpp"

#include <limits>

namespace vessa {

std::uint32_t elapsed_ms(Instant start, Instant now)
{
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    const auto span = now - start;
    if (span < Instant::duration::zero()) {
        // An instant after `now` has not begun yet: no time has passed.
        return 0;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    if (static_cast<std::uint64_t>(ms) > kMax) {
        return kMax;
    }
    return static_cast<std::uint32_t>(ms);
}

std::uint64_t unix_ms_of(std::chrono::system_clock::time_point when)
{
    const auto since_epoch = when.time_since_epoch();
    if (since_epoch < std::chrono::system_clock::duration::zero()) {
        return 0;
    }
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

} // namespace vessa
