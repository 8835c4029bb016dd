// Host resolution for probe targets: one IPv4 address per host text through the system resolver,
// with a per-host cache so that the monitor tick (which resolves every target every second) does
// not query DNS each time, and so that a target keeps working on its last known address while DNS
// fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/common/clock.hpp"
#include "core/runtime/locked.hpp"
#include "core/state/parts.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa {

// The engine state's resolver cache: keyed by the host text exactly as the caller gave it (no case
// folding, no trimming); each entry holds an IPv4 address and when it was stored. Entries are
// replaced by later successful lookups and never removed.
using ResolveCache = AsyncLocked<std::unordered_map<std::string, state::ResolvedEntry>>;

// How long a cached answer is used before the system is asked again.
inline constexpr std::chrono::seconds kResolveCacheFresh{300};

// An IP literal is answered as it is (the cache untouched). Otherwise a cache entry younger than
// 300 whole seconds answers; else the system resolver is asked (on the blocking pool) and its
// first IPv4 address is stored and answered. When the lookup fails or holds no IPv4 address, the
// cached address of any age answers, or none.
boost::asio::awaitable<std::optional<IpAddress>> resolve_host(
    ResolveCache& cache, std::string host, MonotonicNow now = MonotonicClock::now);

// Hosts whose system lookup is still running (it may outlive the caller's wait).
using LookupsInFlight = PlainLocked<std::unordered_set<std::string>>;

// resolve_host that waits at most `limit` for the system resolver. The lookup itself runs on to
// its end and stores its answer in the cache whenever it comes, so a slow resolver still fills
// the cache for the next caller. Past the limit, and while an earlier lookup of the same host is
// still running, the cached address of any age answers (or none). So a caller that resolves
// every second never waits long on a dead resolver and never piles up lookups of one host on the
// blocking pool. The engine is kept alive until the lookup ends.
boost::asio::awaitable<std::optional<IpAddress>> resolve_host_within(std::shared_ptr<state::EngineState> engine,
    std::string host, std::chrono::milliseconds limit, MonotonicNow now = MonotonicClock::now);

// The cached address of `host` whatever its age, or none.
boost::asio::awaitable<std::optional<IpAddress>> cached_address(ResolveCache& cache, const std::string& host);

// The system's answer for `host` (getaddrinfo, any family, in the order the system gives), or
// none when the lookup fails. Blocking: call it on the blocking pool.
std::optional<std::vector<IpAddress>> system_lookup(const std::string& host);

// The tools' lookup of a host name: the system's answer within `limit`, its first IPv4 address,
// else its first address. None when the lookup fails, finds nothing or takes longer. An IP
// literal is answered as it is.
boost::asio::awaitable<std::optional<IpAddress>> lookup_preferring_ipv4(
    std::string host, std::chrono::steady_clock::duration limit);

} // namespace vessa
