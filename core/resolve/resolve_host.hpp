// Host resolution for probe targets: one IPv4 address per host text through the system resolver,
// with a per-host cache so that the monitor tick (which resolves every target every second) does
// not query DNS each time, so that a name that does not resolve is not asked for again every
// second, and so that a target keeps working on its last known address while DNS fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/common/clock.hpp"
#include "core/resolve/resolve_cache.hpp"
#include "core/runtime/locked.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa {

// The engine state's resolver cache: keyed by the host text exactly as the caller gave it (no case
// folding, no trimming); each entry holds the last IPv4 address found and when, and when a lookup
// last failed since. Entries are updated by later lookups and never removed.
using ResolveCache = AsyncLocked<ResolveEntries>;

// An IP literal is answered as it is (the cache untouched). Otherwise a cache entry younger than
// 300 whole seconds answers; else the system resolver is asked (on the blocking pool) and its
// first IPv4 address is stored and answered. When the lookup fails or holds no IPv4 address, the
// failure is noted in the cache and the cached address of any age answers, or none. A failure
// noted earlier does not stop this lookup: a person asked for this name just now.
boost::asio::awaitable<std::optional<IpAddress>> resolve_host(
    ResolveCache& cache, std::string host, MonotonicNow now = MonotonicClock::now);

// Hosts whose system lookup is still running (it may outlive the caller's wait).
using LookupsInFlight = PlainLocked<std::unordered_set<std::string>>;

// The monitor's resolution, for a caller that resolves every host every second and must never
// wait on the network for a host the cache knows anything of. An IP literal is answered as it is.
// What the cache knows answers at once (`consult_resolve_cache`): a fresh address, a failure
// younger than 30 s (with the older address, or none), and a stale address or failure, for which
// one lookup is started in the background; its outcome lands in the cache for the next caller.
// Only a host with no cache entry waits for its lookup, at most `limit`; past the limit the lookup
// runs on to its end and fills the cache, and the cached address answers (or none). At most one
// lookup of a host is out at a time, so a dead resolver never piles them up on the blocking pool.
// The lookup asks the system for IPv4 addresses only. The engine is kept alive until it ends.
boost::asio::awaitable<std::optional<IpAddress>> resolve_host_within(std::shared_ptr<state::EngineState> engine,
    std::string host, std::chrono::milliseconds limit, MonotonicNow now = MonotonicClock::now);

// The cached address of `host` whatever its age, or none.
boost::asio::awaitable<std::optional<IpAddress>> cached_address(ResolveCache& cache, const std::string& host);

// The system's answer for `host` (getaddrinfo, any family, in the order the system gives), or
// none when the lookup fails. Blocking: call it on the blocking pool.
std::optional<std::vector<IpAddress>> system_lookup(const std::string& host);

// The system's first IPv4 address for `host`, asking for IPv4 only (so the resolver sends no
// AAAA queries), or none. Blocking: call it on the blocking pool.
std::optional<IpAddress> system_lookup_ipv4(const std::string& host);

// The tools' lookup of a host name: the system's answer within `limit`, its first IPv4 address,
// else its first address. None when the lookup fails, finds nothing or takes longer. An IP
// literal is answered as it is.
boost::asio::awaitable<std::optional<IpAddress>> lookup_preferring_ipv4(
    std::string host, std::chrono::steady_clock::duration limit);

} // namespace vessa
