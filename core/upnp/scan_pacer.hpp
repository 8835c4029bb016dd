// The request pacer shared by gateway discovery, the LAN scan and the port scan: it spaces the
// starts of requests a fixed interval apart and bounds how many run at once. One pacer belongs to
// one run and is shared by reference count among that run's tasks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/async_semaphore.hpp"
#include "core/runtime/locked.hpp"

namespace vessa::upnp {

// Times in microseconds since the pacer was created.
struct PacerSlots {
    std::uint64_t next_slot_us = 0;   // the earliest slot the next reservation may get
    std::uint64_t interval_us = 0;    // distance between consecutive slots
    std::uint64_t hold_until_us = 0;  // no slot before this; raised only by the scans' back-off
};

struct ScanPacer {
    // Permits = concurrency - 4 (never fewer than 4); interval = 1 s / requests per second, a rate
    // of 0 counting as 1.
    ScanPacer(std::uint64_t concurrency, std::uint32_t per_second);
    ScanPacer(const ScanPacer&) = delete;
    ScanPacer& operator=(const ScanPacer&) = delete;

    // Microseconds since `start`.
    std::uint64_t elapsed_us() const;

    const std::chrono::steady_clock::time_point start;
    PlainLocked<PacerSlots> slots;
    std::atomic<std::uint32_t> backoffs{0};
    AsyncSemaphore permits;
    const std::uint64_t permit_count;
    std::atomic<bool> give_up{false};
};

std::shared_ptr<ScanPacer> scan_pacer(std::uint64_t concurrency, std::uint32_t per_second);

// Reserves the next slot for a request that wants to start at `now_us`: the latest of now, the next
// free slot and the hold time. The slot after it is one interval later.
std::uint64_t pacer_reserve_slot(ScanPacer& pacer, std::uint64_t now_us);

// A permit of the pacer, held while one request runs. It keeps the pacer alive.
struct PacerPermit {
    std::shared_ptr<ScanPacer> pacer;
    AsyncSemaphore::Permit permit;
};

// Waits for a permit, then for a slot, and returns the permit.
boost::asio::awaitable<PacerPermit> pacer_wait(std::shared_ptr<ScanPacer> pacer);

// Waits for a slot only, for sends that take no permit (single datagrams, the port scan).
boost::asio::awaitable<void> pacer_wait_for_slot(ScanPacer& pacer);

} // namespace vessa::upnp
