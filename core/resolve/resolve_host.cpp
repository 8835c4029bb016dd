#include "core/resolve/resolve_host.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include <netdb.h>
#include <sys/socket.h>

#include "core/runtime/blocking.hpp"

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

boost::asio::awaitable<std::optional<IpAddress>> resolve_host(ResolveCache& cache, std::string host, MonotonicNow now)
{
    if (auto literal = parse_ip(host)) {
        co_return literal;
    }
    {
        auto entries = co_await cache.lock();
        const auto found = entries->find(host);
        if (found != entries->end()) {
            const auto age = std::chrono::duration_cast<std::chrono::seconds>(now() - found->second.resolved_at);
            if (age < kResolveCacheFresh) {
                co_return found->second.address;
            }
        }
    }
    // The cache lock is not held here: a slow lookup must not hold up other hosts.
    auto lookup = [host] { return system_lookup(host); };
    const auto answer = co_await run_blocking(std::move(lookup));
    if (!answer) {
        co_return co_await cached_address(cache, host);
    }
    const auto first_v4 = std::ranges::find_if(*answer, [](const IpAddress& address) { return address.is_v4(); });
    if (first_v4 == answer->end()) {
        co_return co_await cached_address(cache, host);
    }
    {
        auto entries = co_await cache.lock();
        (*entries)[host] = state::ResolvedEntry{*first_v4, now()};
    }
    co_return *first_v4;
}

} // namespace vessa
