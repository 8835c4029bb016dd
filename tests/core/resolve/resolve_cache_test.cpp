#include "core/resolve/resolve_cache.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

using namespace std::chrono_literals;
using Next = CachedAnswer::Next;

const Instant kCacheStart = MonotonicClock::now();
const IpAddress kOldAddress = *parse_ip("198.51.100.10");

TEST(ResolveCacheTest, WhatAnEntryAnswersAtEachAge)
{
    struct Case {
        const char* name;
        std::optional<state::ResolvedEntry> entry;
        MonotonicClock::duration at;
        CachedAnswer expected;
    };
    const state::ResolvedEntry found{kOldAddress, kCacheStart, std::nullopt};
    const state::ResolvedEntry failed_after_found{kOldAddress, kCacheStart, kCacheStart + 300s};
    const state::ResolvedEntry never_found{std::nullopt, kCacheStart, kCacheStart};
    const Case cases[] = {
        {"no_entry_waits_for_a_lookup", std::nullopt, 0s, {std::nullopt, Next::look_up_and_wait}},
        {"address_fresh", found, 299s + 999ms, {kOldAddress, Next::use}},
        {"address_stale_refreshes", found, 300s, {kOldAddress, Next::refresh}},
        {"address_stamped_later_is_fresh", found, -5s, {kOldAddress, Next::use}},
        {"failed_refresh_keeps_address", failed_after_found, 329s + 999ms, {kOldAddress, Next::use}},
        {"failed_refresh_tried_again", failed_after_found, 330s, {kOldAddress, Next::refresh}},
        {"failure_fresh", never_found, 29s + 999ms, {std::nullopt, Next::use}},
        {"failure_stale_refreshes", never_found, 30s, {std::nullopt, Next::refresh}},
    };
    for (const auto& c : cases) {
        const auto* entry = c.entry ? &*c.entry : nullptr;
        EXPECT_EQ(consult_resolve_cache(entry, kCacheStart + c.at), c.expected) << c.name;
    }
}

TEST(ResolveCacheTest, OutcomesUpdateTheEntry)
{
    ResolveEntries entries;
    store_lookup_outcome(entries, "gone.lab.test", std::nullopt, kCacheStart);
    EXPECT_EQ(entries.at("gone.lab.test").address, std::nullopt);
    EXPECT_EQ(entries.at("gone.lab.test").failed_at, kCacheStart);

    store_lookup_outcome(entries, "www.lab.test", kOldAddress, kCacheStart);
    store_lookup_outcome(entries, "www.lab.test", std::nullopt, kCacheStart + 301s);
    EXPECT_EQ(entries.at("www.lab.test").address, kOldAddress);
    EXPECT_EQ(entries.at("www.lab.test").resolved_at, kCacheStart);
    EXPECT_EQ(entries.at("www.lab.test").failed_at, kCacheStart + 301s);

    // A found address forgets the failure and is fresh again.
    const IpAddress renewed = *parse_ip("198.51.100.20");
    store_lookup_outcome(entries, "www.lab.test", renewed, kCacheStart + 340s);
    EXPECT_EQ(entries.at("www.lab.test").failed_at, std::nullopt);
    EXPECT_EQ(consult_resolve_cache(&entries.at("www.lab.test"), kCacheStart + 340s), (CachedAnswer{renewed, Next::use}));
}

// A caller that resolves every second, as the monitor does, with a lookup that always fails: how
// many lookups the cache lets through, and what it answers meanwhile.
TEST(ResolveCacheTest, AFailingNameIsLookedUpOncePerHalfMinute)
{
    struct Case {
        const char* name;
        std::optional<IpAddress> known;  // found once before the name stopped resolving
        std::vector<int> lookup_seconds;
    };
    const Case cases[] = {
        {"never_resolved", std::nullopt, {0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300}},
        {"resolved_before", kOldAddress, {300, 330, 360, 390}},
    };
    for (const auto& c : cases) {
        ResolveEntries entries;
        if (c.known) {
            store_lookup_outcome(entries, "svc.lab.test", c.known, kCacheStart);
        }
        std::vector<int> lookups;
        const int until = c.lookup_seconds.back();
        for (int second = 0; second <= until; ++second) {
            const Instant now = kCacheStart + std::chrono::seconds(second);
            const auto found = entries.find("svc.lab.test");
            const CachedAnswer answer = consult_resolve_cache(found == entries.end() ? nullptr : &found->second, now);
            EXPECT_EQ(answer.address, c.known) << c.name << " at " << second;
            if (answer.next != Next::use) {
                lookups.push_back(second);
                store_lookup_outcome(entries, "svc.lab.test", std::nullopt, now);
            }
        }
        EXPECT_EQ(lookups, c.lookup_seconds) << c.name;
    }
}

} // namespace
} // namespace vessa
