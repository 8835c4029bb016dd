// The resolver cache's age rules: when a cached answer (an address, or the failure of the last
// lookup) stands, and when the name is looked up again. Pure functions of an entry and a time, so
// the lookup code around them stays about waiting and the rules can be checked with any clock.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/common/address.hpp"
#include "core/common/clock.hpp"
#include "core/state/parts.hpp"

namespace vessa {

using ResolveEntries = std::unordered_map<std::string, state::ResolvedEntry>;

// How long a found address is used before the system is asked again.
inline constexpr std::chrono::seconds kResolveCacheFresh{300};

// How long a failed lookup is remembered before the system is asked again. The system resolver
// gives no time-to-live with a failure, so the time is ours: long enough that a name that does not
// resolve costs the DNS server one lookup per half minute instead of one every monitor tick, short
// enough that a name the user has just fixed resolves within half a minute.
inline constexpr std::chrono::seconds kResolveFailureKept{30};

// What the cache knows of a host, and what to do about it.
struct CachedAnswer {
    enum class Next {
        use,               // the cache's answer stands
        refresh,           // answer now, and look the name up again for the next caller
        look_up_and_wait,  // nothing is known: only a lookup can answer
    };
    std::optional<IpAddress> address;  // the last address found, whatever its age
    Next next = Next::look_up_and_wait;

    friend bool operator==(const CachedAnswer&, const CachedAnswer&) = default;
};

// The cache's answer for a host's entry (null: the host has none) at `now`. An address younger
// than 300 whole seconds stands, and so does a failure younger than 30 whole seconds, with the
// address found before it, if any. Anything older asks for a refresh.
CachedAnswer consult_resolve_cache(const state::ResolvedEntry* entry, Instant now);

// An address younger than 300 whole seconds, else none.
std::optional<IpAddress> fresh_address(const state::ResolvedEntry& entry, Instant now);

// Stores a lookup's outcome for `host`: a found address replaces the entry (and forgets a
// failure); a failure is remembered beside the last address found, which is kept.
void store_lookup_outcome(ResolveEntries& entries, const std::string& host, std::optional<IpAddress> found,
    Instant now);

} // namespace vessa
