#include "core/resolve/resolve_host.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include <netdb.h>
#include <sys/socket.h>

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"

namespace vessa {

namespace {

struct AddrinfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

std::optional<IpAddress> address_of(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        Ipv4Address::bytes_type bytes;
        std::memcpy(bytes.data(), &v4->sin_addr, bytes.size());
        return IpAddress(Ipv4Address(bytes));
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        Ipv6Address::bytes_type bytes;
        std::memcpy(bytes.data(), &v6->sin6_addr, bytes.size());
        return IpAddress(Ipv6Address(bytes, v6->sin6_scope_id));
    }
    return std::nullopt;
}

// getaddrinfo of one family (AF_UNSPEC: any); none when the lookup fails.
std::optional<std::vector<IpAddress>> system_lookup_of_family(const std::string& host, int family)
{
    addrinfo hints{};
    hints.ai_family = family;
    // One entry per address rather than one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (getaddrinfo(host.c_str(), "0", &hints, &raw) != 0) {
        return std::nullopt;
    }
    std::unique_ptr<addrinfo, AddrinfoDeleter> list(raw);
    std::vector<IpAddress> addresses;
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addr != nullptr) {
            if (auto address = address_of(entry->ai_addr)) {
                addresses.push_back(*address);
            }
        }
    }
    return addresses;
}

std::optional<IpAddress> first_ipv4(const std::vector<IpAddress>& addresses)
{
    const auto found = std::ranges::find_if(addresses, [](const IpAddress& address) { return address.is_v4(); });
    if (found == addresses.end()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace

std::optional<std::vector<IpAddress>> system_lookup(const std::string& host)
{
    return system_lookup_of_family(host, AF_UNSPEC);
}

std::optional<IpAddress> system_lookup_ipv4(const std::string& host)
{
    const auto found = system_lookup_of_family(host, AF_INET);
    return found ? first_ipv4(*found) : std::nullopt;
}

boost::asio::awaitable<std::optional<IpAddress>> lookup_preferring_ipv4(
    std::string host, std::chrono::steady_clock::duration limit)
{
    if (auto literal = parse_ip(host)) {
        co_return literal;
    }
    auto lookup = [host = std::move(host)] { return system_lookup(host); };
    auto answer = co_await run_blocking_with_limit(limit, std::move(lookup));
    if (!answer || !*answer || (*answer)->empty()) {
        co_return std::nullopt;
    }
    const auto& addresses = **answer;
    const auto ipv4 = first_ipv4(addresses);
    co_return ipv4 ? ipv4 : addresses.front();
}

boost::asio::awaitable<std::optional<IpAddress>> cached_address(ResolveCache& cache, const std::string& host)
{
    auto entries = co_await cache.lock();
    const auto found = entries->find(host);
    if (found == entries->end()) {
        co_return std::nullopt;
    }
    co_return found->second.address;
}

namespace {

boost::asio::awaitable<CachedAnswer> consult_cache_of(ResolveCache& cache, const std::string& host, Instant now)
{
    auto entries = co_await cache.lock();
    const auto found = entries->find(host);
    co_return consult_resolve_cache(found == entries->end() ? nullptr : &found->second, now);
}

boost::asio::awaitable<void> store_outcome_in(ResolveCache& cache, const std::string& host,
    std::optional<IpAddress> found, Instant now)
{
    auto entries = co_await cache.lock();
    store_lookup_outcome(*entries, host, found, now);
}

using LookupAnswer = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<IpAddress>)>;

// The lookup of one host to its end: the cache and the in-flight set are updated whatever became
// of the caller, then the answer is offered to a caller that waits for it (null: none does).
boost::asio::awaitable<void> look_up_and_store(std::shared_ptr<state::EngineState> engine, std::string host,
    MonotonicNow now, std::shared_ptr<LookupAnswer> answer)
{
    std::optional<IpAddress> address;
    try {
        auto lookup = [host] { return system_lookup_ipv4(host); };
        address = co_await run_blocking(std::move(lookup));
    } catch (const std::exception&) {
        address.reset();
    }
    co_await store_outcome_in(engine->resolve_cache, host, address, now());
    engine->lookups_in_flight->with([&](auto& hosts) { hosts.erase(host); });
    if (answer) {
        answer->try_send(boost::system::error_code{}, address);
    }
}

} // namespace

boost::asio::awaitable<std::optional<IpAddress>> resolve_host_within(std::shared_ptr<state::EngineState> engine,
    std::string host, std::chrono::milliseconds limit, MonotonicNow now)
{
    if (auto literal = parse_ip(host)) {
        co_return literal;
    }
    ResolveCache& cache = engine->resolve_cache;
    const CachedAnswer known = co_await consult_cache_of(cache, host, now());
    if (known.next == CachedAnswer::Next::use) {
        co_return known.address;
    }
    const bool started = engine->lookups_in_flight->with([&](auto& hosts) { return hosts.insert(host).second; });
    if (!started) {
        // A lookup is out already; its outcome lands in the cache.
        co_return co_await cached_address(cache, host);
    }
    const auto executor = co_await boost::asio::this_coro::executor;
    if (known.next == CachedAnswer::Next::refresh) {
        spawn_detached(executor, look_up_and_store(engine, host, now, nullptr), "name lookup");
        co_return known.address;
    }
    auto answer = std::make_shared<LookupAnswer>(executor, 1);
    spawn_detached(executor, look_up_and_store(engine, host, now, answer), "name lookup");
    std::optional<std::optional<IpAddress>> received;
    try {
        received = co_await receive_with_time_limit(limit, answer->async_receive(boost::asio::use_awaitable));
    } catch (const std::exception&) {
        received.reset();
    }
    if (received && *received) {
        co_return **received;
    }
    co_return co_await cached_address(cache, host);
}

boost::asio::awaitable<std::optional<IpAddress>> resolve_host(ResolveCache& cache, std::string host, MonotonicNow now)
{
    if (auto literal = parse_ip(host)) {
        co_return literal;
    }
    {
        auto entries = co_await cache.lock();
        const auto found = entries->find(host);
        if (found != entries->end()) {
            if (auto fresh = fresh_address(found->second, now())) {
                co_return fresh;
            }
        }
    }
    // The cache lock is not held here: a slow lookup must not hold up other hosts.
    auto lookup = [host] { return system_lookup(host); };
    const auto answer = co_await run_blocking(std::move(lookup));
    const auto address = answer ? first_ipv4(*answer) : std::nullopt;
    co_await store_outcome_in(cache, host, address, now());
    if (!address) {
        co_return co_await cached_address(cache, host);
    }
    co_return address;
}

} // namespace vessa
