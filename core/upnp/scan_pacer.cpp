#include "core/upnp/scan_pacer.hpp"

#include <algorithm>

#include "core/runtime/time_limit.hpp"

namespace vessa::upnp {
namespace {

std::uint64_t permit_number(std::uint64_t concurrency)
{
    return std::max<std::uint64_t>(concurrency >= 4 ? concurrency - 4 : 0, 4);
}

} // namespace

ScanPacer::ScanPacer(std::uint64_t concurrency, std::uint32_t per_second)
    : start(std::chrono::steady_clock::now()),
      slots(PacerSlots{0, 1'000'000 / std::max<std::uint64_t>(per_second, 1), 0}),
      permits(permit_number(concurrency)),
      permit_count(permit_number(concurrency))
{
}

std::uint64_t ScanPacer::elapsed_us() const
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

std::shared_ptr<ScanPacer> scan_pacer(std::uint64_t concurrency, std::uint32_t per_second)
{
    return std::make_shared<ScanPacer>(concurrency, per_second);
}

std::uint64_t pacer_reserve_slot(ScanPacer& pacer, std::uint64_t now_us)
{
    return pacer.slots.with([now_us](PacerSlots& slots) {
        const std::uint64_t slot = std::max({now_us, slots.next_slot_us, slots.hold_until_us});
        slots.next_slot_us = slot + slots.interval_us;
        return slot;
    });
}

boost::asio::awaitable<void> pacer_wait_for_slot(ScanPacer& pacer)
{
    const std::uint64_t now_us = pacer.elapsed_us();
    const std::uint64_t slot = pacer_reserve_slot(pacer, now_us);
    if (slot > now_us) {
        co_await sleep_for(std::chrono::microseconds(slot - now_us));
    }
}

boost::asio::awaitable<PacerPermit> pacer_wait(std::shared_ptr<ScanPacer> pacer)
{
    auto permit = co_await pacer->permits.acquire();
    co_await pacer_wait_for_slot(*pacer);
    co_return PacerPermit{std::move(pacer), std::move(permit)};
}

} // namespace vessa::upnp
