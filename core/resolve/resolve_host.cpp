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

} // namespace

std::optional<std::vector<IpAddress>> system_lookup(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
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
    const auto ipv4 = std::ranges::find_if(addresses, [](const IpAddress& address) { return address.is_v4(); });
    co_return ipv4 != addresses.end() ? *ipv4 : addresses.front();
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

std::optional<IpAddress> first_ipv4(const std::vector<IpAddress>& addresses)
{
    const auto found = std::ranges::find_if(addresses, [](const IpAddress& address) { return address.is_v4(); });
    if (found == addresses.end()) {
        return std::nullopt;
    }
    return *found;
}

boost::asio::awaitable<std::optional<IpAddress>> fresh_entry(ResolveCache& cache, const std::string& host,
    const MonotonicNow& now)
{
    auto entries = co_await cache.lock();
    const auto found = entries->find(host);
    if (found != entries->end()) {
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now() - found->second.resolved_at);
        if (age < kResolveCacheFresh) {
            co_return found->second.address;
        }
    }
    co_return std::nullopt;
}

using LookupAnswer = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<IpAddress>)>;

// The lookup of one host to its end: the cache and the in-flight set are updated whatever became
// of the caller, then the answer is offered to it.
boost::asio::awaitable<void> look_up_and_store(std::shared_ptr<state::EngineState> engine, std::string host,
    MonotonicNow now, std::shared_ptr<LookupAnswer> answer)
{
    std::optional<IpAddress> address;
    try {
        auto lookup = [host] { return system_lookup(host); };
        const auto found = co_await run_blocking(std::move(lookup));
        if (found) {
            address = first_ipv4(*found);
        }
    } catch (const std::exception&) {
        address.reset();
    }
    if (address) {
        auto entries = co_await engine->resolve_cache.lock();
        (*entries)[host] = state::ResolvedEntry{*address, now()};
    }
    engine->lookups_in_flight->with([&](auto& hosts) { hosts.erase(host); });
    answer->try_send(boost::system::error_code{}, address);
}

} // namespace

boost::asio::awaitable<std::optional<IpAddress>> resolve_host_within(std::shared_ptr<state::EngineState> engine,
    std::string host, std::chrono::milliseconds limit, MonotonicNow now)
{
    if (auto literal = parse_ip(host)) {
        co_return literal;
    }
    ResolveCache& cache = engine->resolve_cache;
    if (auto fresh = co_await fresh_entry(cache, host, now)) {
        co_return fresh;
    }
    const bool started = engine->lookups_in_flight->with([&](auto& hosts) { return hosts.insert(host).second; });
    if (!started) {
        co_return co_await cached_address(cache, host);
    }
    const auto executor = co_await boost::asio::this_coro::executor;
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
    if (auto fresh = co_await fresh_entry(cache, host, now)) {
        co_return fresh;
    }
    // The cache lock is not held here: a slow lookup must not hold up other hosts.
    auto lookup = [host] { return system_lookup(host); };
    const auto answer = co_await run_blocking(std::move(lookup));
    const auto address = answer ? first_ipv4(*answer) : std::nullopt;
    if (!address) {
        co_return co_await cached_address(cache, host);
    }
    {
        auto entries = co_await cache.lock();
        (*entries)[host] = state::ResolvedEntry{*address, now()};
    }
    co_return address;
}

} // namespace vessa
