#include "core/lanscan/scan_pacing.hpp"

#include <cerrno>

namespace vessa::lanscan {

namespace {
constexpr std::uint64_t kHoldUs = 2'000'000;
constexpr std::uint64_t kSmallestBackedOffIntervalUs = 2'500;
constexpr std::uint32_t kBackoffsBeforeGivingUp = 5;
} // namespace

boost::asio::awaitable<void> pace_send(ScanPacer& pacer)
{
    co_await upnp::pacer_wait_for_slot(pacer);
}

boost::asio::awaitable<PacerPermit> take_scan_permit(std::shared_ptr<ScanPacer> pacer)
{
    co_return co_await upnp::pacer_wait(std::move(pacer));
}

bool pacer_backoff(ScanPacer& pacer)
{
    return pacer.slots.with([&pacer](upnp::PacerSlots& slots) {
        const std::uint64_t now_us = pacer.elapsed_us();
        if (slots.hold_until_us > now_us) {
            return false;
        }
        slots.hold_until_us = now_us + kHoldUs;
        const std::uint64_t doubled = slots.interval_us * 2;
        slots.interval_us = doubled > kSmallestBackedOffIntervalUs ? doubled : kSmallestBackedOffIntervalUs;
        const std::uint32_t count = pacer.backoffs.fetch_add(1) + 1;
        return count >= kBackoffsBeforeGivingUp;
    });
}

bool is_local_send_error(const boost::system::error_code& error)
{
    if (error.category() != boost::system::system_category() && error.category() != boost::system::generic_category()) {
        return true;
    }
    switch (error.value()) {
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EADDRNOTAVAIL:
    case EWOULDBLOCK:
    case ETIMEDOUT:
    case EINTR:
        return false;
    default:
        return true;
    }
}

} // namespace vessa::lanscan
