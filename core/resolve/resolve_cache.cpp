#include "core/resolve/resolve_cache.hpp"

namespace vessa {
namespace {

// Ages are counted in whole seconds; a time stamped after `now` counts as age 0.
bool cache_stamp_younger_than(Instant stamp, Instant now, std::chrono::seconds limit)
{
    return std::chrono::duration_cast<std::chrono::seconds>(now - stamp) < limit;
}

} // namespace

std::optional<IpAddress> fresh_address(const state::ResolvedEntry& entry, Instant now)
{
    if (entry.address && cache_stamp_younger_than(entry.resolved_at, now, kResolveCacheFresh)) {
        return entry.address;
    }
    return std::nullopt;
}

CachedAnswer consult_resolve_cache(const state::ResolvedEntry* entry, Instant now)
{
    if (entry == nullptr) {
        return {std::nullopt, CachedAnswer::Next::look_up_and_wait};
    }
    if (fresh_address(*entry, now)) {
        return {entry->address, CachedAnswer::Next::use};
    }
    if (entry->failed_at && cache_stamp_younger_than(*entry->failed_at, now, kResolveFailureKept)) {
        return {entry->address, CachedAnswer::Next::use};
    }
    return {entry->address, CachedAnswer::Next::refresh};
}

void store_lookup_outcome(ResolveEntries& entries, const std::string& host, std::optional<IpAddress> found,
    Instant now)
{
    if (found) {
        entries[host] = state::ResolvedEntry{found, now, std::nullopt};
        return;
    }
    const auto [entry, added] = entries.try_emplace(host, state::ResolvedEntry{std::nullopt, now, now});
    if (!added) {
        entry->second.failed_at = now;
    }
}

} // namespace vessa
